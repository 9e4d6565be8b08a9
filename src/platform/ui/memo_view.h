// What a backend gives the list (Memo): the lines on screen. The lines themselves are kept once,
// in the list (memo.cpp), readable as soon as they are added; the backend brings them on screen
// together, at most once a frame.
#pragma once

#include "platform/ui/color.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::ui {
class Memo;
class Widget;
}  // namespace platform::ui

namespace platform::ui::detail {

// One frame at 60 Hz: lines arriving faster than this are shown together.
inline constexpr std::chrono::milliseconds kFrame{16};

// Windows' grey-text colour, drawn on white in every state: the list reads as a report, not as a
// field to type in, and stays legible.
inline constexpr Rgb kListText{109, 109, 109};

class MemoView {
public:
    std::vector<std::string> lines;  // every line, oldest first
    std::size_t shown = 0;           // the first `shown` lines are on screen, the rest wait

    // A line was added: bring the waiting lines on screen within a frame.
    virtual void LineAdded() = 0;
    // Every line was removed (`lines` is empty, `shown` 0): empty the screen too.
    virtual void Cleared() = 0;

    // Brings the waiting lines on screen in one edit. The list follows them only while it shows
    // its last line: a person reading earlier lines keeps them in view.
    void ShowWaiting();

    // The line shown at (x, y) of the list (its own coordinates); -1 where no line is.
    virtual int LineAt(int x, int y) const = 0;
    // The line at `index` lies wholly between the list's left and right edges as it is scrolled.
    virtual bool LineWhollyAcross(int index) const = 0;
    // The selected text as the control gives it, its line breaks as `lineBreak`; empty when
    // nothing is selected.
    virtual std::string SelectedText(const std::string& lineBreak) const = 0;

protected:
    ~MemoView() = default;

    // The control is scrolled to its end (or everything fits).
    virtual bool ScrolledToEnd() const = 0;
    // Appends lines [shown, lines.size()) to the control in one edit, leaving its scroll position
    // and the user's selection as they were.
    virtual void AppendWaiting() = 0;
    virtual void ScrollToEnd() = 0;
};

// The view is owned through the list (Widget), as every control's is.
MemoView* NewMemoView(Memo& owner, Widget* parent, const std::string& objectName);

}  // namespace platform::ui::detail

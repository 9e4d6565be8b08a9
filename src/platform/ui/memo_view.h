// What a backend gives the list (Memo): the lines on screen. The lines themselves are kept once,
// in the list (memo.cpp), readable as soon as they are added; the backend brings them on screen
// together, at most once a frame.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {
class Memo;
class Widget;
}  // namespace platform::ui

namespace platform::ui::detail {

// `utf8` as the toolkit reads it and gives it back: invalid UTF-8 as U+FFFD.
std::string ToolkitText(std::string_view utf8);

class MemoView {
public:
    std::vector<std::string> lines;  // every line, oldest first
    std::size_t shown = 0;           // the first `shown` lines are on screen, the rest wait

    // A line was added: bring the waiting lines on screen within a frame.
    virtual void LineAdded() = 0;
    // Every line was removed (`lines` is empty, `shown` 0): empty the screen too.
    virtual void Cleared() = 0;

protected:
    ~MemoView() = default;
};

// The view is owned through the list (Widget), as every control's is.
MemoView* NewMemoView(Memo& owner, Widget* parent, const std::string& objectName);

}  // namespace platform::ui::detail

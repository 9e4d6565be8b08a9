// A list of lines shown for reading: grey text on white, frameless, closed to typing.
//
// The user can reach it with Tab or a click, scroll it (wheel, keys, scroll bars when the text
// outgrows the box) and select and copy its text (Ctrl+C, or Copy in its context menu, which also
// offers Select All), so every line can be read and reported. Left and Right scroll a focused list
// sideways, Home and End to the lines' start and end; Ctrl+C with nothing selected copies every
// line. A line cut off at the list's edge shows whole in a tooltip under the pointer, and a screen
// reader reads each line whole.
//
// Lines added in quick succession reach the screen together, at most once a frame; each is counted
// and readable as soon as it is added. While the list shows its last line the newest is scrolled
// into view; scrolled back to earlier lines, it stays where the user put it.
#pragma once

#include "platform/ui/control.h"

#include <string>
#include <vector>

namespace platform::ui {

namespace detail {
class MemoView;
}

class Memo : public Control {
public:
    Memo(Widget* parent, const std::string& objectName);

    // Appends one line (line breaks inside `utf8` become spaces), in constant time.
    void Add(const std::string& utf8);
    void Clear();
    int Count() const;
    // The line at `index` (0-based); empty when out of range.
    std::string Line(int index) const;
    std::vector<std::string> Lines() const;

    // What the pointer resting at (x, y), in the list's own coordinates, shows as its tooltip: the
    // whole line there when the list's edges cut part of it off; empty over a line wholly in view
    // or below the last line.
    std::string ToolTipAt(int x, int y) const;
    // What Ctrl+C and Copy put on the clipboard: the selected text, or every line when nothing is
    // selected, the lines separated by `lineBreak`.
    std::string CopiedText(const std::string& lineBreak) const;

private:
    detail::MemoView* view_;  // owned through Widget
};

}  // namespace platform::ui

// A list of lines shown for reading: grey text on white, frameless, closed to typing.
//
// The user can reach it with Tab or a click, scroll it (wheel, keys, scroll bars when the text
// outgrows the box) and select and copy its text (Ctrl+C, or Copy in its context menu), so every
// line can be read and reported.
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

private:
    detail::MemoView* view_;  // owned through Widget
};

}  // namespace platform::ui

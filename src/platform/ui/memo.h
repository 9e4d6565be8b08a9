// A list of lines shown for reading: grey text on white, frameless, closed to typing.
//
// The user can scroll it (wheel, keys, scroll bars when the text outgrows the box) and select and
// copy its text (Ctrl+C, or Copy in its context menu), so every line can be read and reported. Each
// added line is scrolled into view.
#pragma once

#include "platform/ui/control.h"

#include <QPlainTextEdit>

#include <string>
#include <vector>

namespace platform::ui {

class Memo : public Control<QPlainTextEdit> {
public:
    Memo(QWidget* parent, const std::string& objectName);

    // Appends one line (line breaks inside `utf8` become spaces) and scrolls it into view.
    void Add(const std::string& utf8);
    void Clear();
    int Count() const { return count_; }
    // The line at `index` (0-based); empty when out of range.
    std::string Line(int index) const;
    std::vector<std::string> Lines() const;

private:
    // Kept apart from the document, which holds one empty block even when it has no lines.
    int count_ = 0;
};

}  // namespace platform::ui

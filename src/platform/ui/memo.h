// A list of lines shown for reading only: greyed, frameless, and closed to the user's input.
//
// The user can neither type, select, focus nor scroll it; the newest line is kept in view.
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

protected:
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Kept apart from the document, which holds one empty block even when it has no lines.
    int count_ = 0;
};

}  // namespace platform::ui

#include "platform/ui/memo.h"

#include <QColor>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace platform::ui {

Memo::Memo(QWidget* parent, const std::string& objectName) : Control<QPlainTextEdit>(parent, objectName) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A click gives it the keys for scrolling and copying; Tab still moves between the address and
    // the button only.
    setFocusPolicy(Qt::ClickFocus);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUndoRedoEnabled(false);
    // Windows' grey-text colour on the white of a text box, in every state: the list reads as a
    // report, not as a field to type in, and stays legible.
    QPalette colours = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Text, QColor(109, 109, 109));
        colours.setColor(group, QPalette::Base, QColor(Qt::white));
    }
    setPalette(colours);
}

void Memo::Add(const std::string& utf8) {
    QString line = QString::fromStdString(utf8);
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u' ';

    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (count_ > 0) cursor.insertBlock();
    cursor.insertText(line);
    ++count_;

    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void Memo::Clear() {
    clear();
    count_ = 0;
}

std::string Memo::Line(int index) const {
    if (index < 0 || index >= count_) return {};
    return document()->findBlockByNumber(index).text().toStdString();
}

std::vector<std::string> Memo::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count_));
    if (count_ == 0) return lines;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

}  // namespace platform::ui

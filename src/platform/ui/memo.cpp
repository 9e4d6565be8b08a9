#include "platform/ui/memo.h"

#include <QColor>
#include <QEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace platform::ui {

Memo::Memo(QWidget* parent, const std::string& objectName) : Control<QPlainTextEdit>(parent, objectName) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    viewport()->setContextMenuPolicy(Qt::NoContextMenu);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUndoRedoEnabled(false);
    // Disabled, the text takes Windows' grey-text colour (the desktop style's own disabled grey is
    // too faint on white to read); the background stays the white of an enabled text box, so the
    // list does not stand out grey from the panel it sits in.
    QPalette colours = palette();
    colours.setColor(QPalette::Disabled, QPalette::Text, QColor(109, 109, 109));
    colours.setColor(QPalette::Disabled, QPalette::Base, colours.color(QPalette::Active, QPalette::Base));
    setPalette(colours);
    setEnabled(false);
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

// Being disabled already keeps Qt from delivering input, but events sent straight to the viewport
// pass through the scroll area's filter first; refuse them there too.
bool Memo::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        event->ignore();
        return false;
    default:
        return QPlainTextEdit::viewportEvent(event);
    }
}

void Memo::wheelEvent(QWheelEvent* event) { event->ignore(); }

void Memo::keyPressEvent(QKeyEvent* event) { event->ignore(); }

void Memo::mousePressEvent(QMouseEvent* event) { event->ignore(); }

}  // namespace platform::ui

#include "platform/ui/memo.h"

#include "platform/ui/qt_widget.h"

#include <QColor>
#include <QPalette>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <chrono>

namespace platform::ui {
namespace {

// One frame at 60 Hz: lines arriving faster than this are shown together.
constexpr std::chrono::milliseconds kFrame(16);

}  // namespace

// The document holds the lines shown so far; later ones wait in `pending`, so that adding a line
// neither edits the document nor lays it out, and the list is laid out and painted once a frame
// however fast the lines come.
class Memo::View : public QPlainTextEdit, public detail::Peer {
public:
    View(Memo& owner, Widget* parent, const std::string& objectName)
        : QPlainTextEdit(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A click gives it the keys for scrolling and copying; Tab still moves between the address
        // and the button only.
        setFocusPolicy(Qt::ClickFocus);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setUndoRedoEnabled(false);
        // Windows' grey-text colour on the white of a text box, in every state: the list reads as
        // a report, not as a field to type in, and stays legible.
        QPalette colours = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            colours.setColor(group, QPalette::Text, QColor(109, 109, 109));
            colours.setColor(group, QPalette::Base, QColor(Qt::white));
        }
        setPalette(colours);

        flush_.setSingleShot(true);
        flush_.setInterval(kFrame);
        QObject::connect(&flush_, &QTimer::timeout, this, [this] { Flush(); });
    }

    void Add(QString line) {
        pending.append(std::move(line));
        if (!flush_.isActive()) flush_.start();
    }

    void Clear() {
        flush_.stop();
        pending.clear();
        clear();
        shown = 0;
    }

    // The lines that have waited, appended in one edit, with the newest scrolled into view.
    void Flush() {
        if (pending.isEmpty()) return;
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText((shown > 0 ? QStringLiteral("\n") : QString()) + pending.join(u'\n'));
        shown += static_cast<int>(pending.size());
        pending.clear();
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
    }

    int shown = 0;       // lines in the document
    QStringList pending; // lines added since, oldest first

private:
    QTimer flush_;
};

Memo::Memo(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

void Memo::Add(const std::string& utf8) {
    QString line = QString::fromStdString(utf8);
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u' ';
    view_->Add(std::move(line));
}

void Memo::Clear() { view_->Clear(); }

int Memo::Count() const { return view_->shown + static_cast<int>(view_->pending.size()); }

std::string Memo::Line(int index) const {
    if (index < 0 || index >= Count()) return {};
    if (index >= view_->shown) return view_->pending[index - view_->shown].toStdString();
    return view_->document()->findBlockByNumber(index).text().toStdString();
}

std::vector<std::string> Memo::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(Count()));
    if (view_->shown > 0)
        for (QTextBlock block = view_->document()->begin(); block.isValid(); block = block.next())
            lines.push_back(block.text().toStdString());
    for (const QString& line : view_->pending) lines.push_back(line.toStdString());
    return lines;
}

namespace detail {

QPlainTextEdit& WidgetOf(const Memo& memo) {
    return static_cast<QPlainTextEdit&>(WidgetOf(static_cast<const Widget&>(memo)));
}

}  // namespace detail
}  // namespace platform::ui

#include "platform/ui/memo.h"
#include "platform/ui/memo_view.h"
#include "platform/ui/qt/qt_widget.h"
#include "platform/ui/toolkit_text.h"

#include <QColor>
#include <QFontMetrics>
#include <QPalette>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace platform::ui {
namespace {

// The document holds the lines shown so far; later ones wait in the list, so that adding a line
// neither edits the document nor lays it out, and the list is laid out and painted once a frame
// however fast the lines come.
class MemoWidget : public QPlainTextEdit, public detail::Peer, public detail::MemoView {
public:
    MemoWidget(Memo& owner, Widget* parent, const std::string& objectName)
        : QPlainTextEdit(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // Tab or a click gives it the keys for scrolling and copying; Tab leaves it again, as
        // nothing is typed into it.
        setFocusPolicy(Qt::StrongFocus);
        setFrameShape(QFrame::NoFrame);
        setLineWrapMode(QPlainTextEdit::NoWrap);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setUndoRedoEnabled(false);
        QPalette colours = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            colours.setColor(group, QPalette::Text, detail::QColorOf(detail::kListText));
            colours.setColor(group, QPalette::Base, QColor(Qt::white));
        }
        setPalette(colours);

        flush_.setSingleShot(true);
        flush_.setInterval(detail::kFrame);
        QObject::connect(&flush_, &QTimer::timeout, this, [this] { Flush(); });
    }

    void LineAdded() override {
        if (!flush_.isActive()) flush_.start();
    }

    void Cleared() override {
        flush_.stop();
        clear();
    }

    void Flush() { ShowWaiting(); }

    class Accessible;
    QAccessibleInterface* MakeAccessible() override;

protected:
    // The bar at its end, or the last line wholly in view (where Ctrl+End leaves it, which can be
    // a little short of the bar's end).
    bool ScrolledToEnd() const override {
        const QScrollBar* bar = verticalScrollBar();
        if (bar->value() >= bar->maximum()) return true;
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        const QRect caret = cursorRect(end);
        return caret.top() >= 0 && caret.bottom() <= viewport()->rect().bottom();
    }

    // The waiting lines, appended in one edit through a cursor of their own: the view's cursor,
    // its selection and the scroll position stay where the user left them.
    void AppendWaiting() override {
        QStringList pending;
        for (std::size_t i = shown; i < lines.size(); ++i) pending.append(QString::fromStdString(lines[i]));
        QTextCursor cursor(document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText((shown > 0 ? QStringLiteral("\n") : QString()) + pending.join(u'\n'));
    }

    void ScrollToEnd() override {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->maximum());
    }

private:
    QTimer flush_;
};

// The list to a screen reader: read-only multi-line text, its lines readable and selectable. Its
// viewport and scroll bars are the widget's own machinery and are not presented. A line still
// waiting for its frame joins the document before any text is read.
class MemoWidget::Accessible : public detail::AccessibleControl, public QAccessibleTextInterface {
public:
    explicit Accessible(MemoWidget& view) : AccessibleControl(&view, QAccessible::EditableText), view_(view) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return AccessibleControl::interface_cast(type);
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QAccessible::State state() const override {
        QAccessible::State state = AccessibleControl::state();
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return Document().toPlainText();
        return AccessibleControl::text(kind);
    }

    QString text(int startOffset, int endOffset) const override {
        const QString all = Document().toPlainText();
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return Document().characterCount() - 1; }

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        const QTextCursor cursor = view_.textCursor();
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !cursor.hasSelection()) return;
        *startOffset = cursor.selectionStart();
        *endOffset = cursor.selectionEnd();
    }
    int selectionCount() const override { return view_.textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override {
        QTextCursor cursor = view_.textCursor();
        cursor.clearSelection();
        view_.setTextCursor(cursor);
    }
    void setSelection(int, int startOffset, int endOffset) override {
        QTextCursor cursor = CursorAt(startOffset);
        cursor.setPosition(Clamped(endOffset), QTextCursor::KeepAnchor);
        view_.setTextCursor(cursor);
    }

    int cursorPosition() const override { return view_.textCursor().position(); }
    void setCursorPosition(int position) override { view_.setTextCursor(CursorAt(position)); }

    QRect characterRect(int offset) const override {
        const QRect caret = view_.cursorRect(CursorAt(offset));
        const QString character = text(offset, offset + 1);
        const int width = character.isEmpty() ? 1 : QFontMetrics(view_.font()).horizontalAdvance(character);
        const QPoint topLeft = view_.viewport()->mapToGlobal(caret.topLeft());
        return QRect(topLeft, QSize(width, caret.height()));
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = view_.viewport()->mapFromGlobal(point);
        if (!view_.viewport()->rect().contains(local)) return -1;
        return view_.cursorForPosition(local).position();
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        setSelection(0, startIndex, endIndex);
        view_.ensureCursorVisible();
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    const QTextDocument& Document() const {
        view_.Flush();
        return *view_.document();
    }
    int Clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
    QTextCursor CursorAt(int offset) const {
        QTextCursor cursor(view_.document());
        cursor.setPosition(Clamped(offset));
        return cursor;
    }

    MemoWidget& view_;
};

QAccessibleInterface* MemoWidget::MakeAccessible() { return new Accessible(*this); }

}  // namespace

namespace detail {

std::string ToolkitText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toStdString();
}

// The widget registers itself with the list, which deletes it.
MemoView* NewMemoView(Memo& owner, Widget* parent, const std::string& objectName) {
    return new MemoWidget(owner, parent, objectName);
}

QPlainTextEdit& WidgetOf(const Memo& memo) {
    return static_cast<QPlainTextEdit&>(WidgetOf(static_cast<const Widget&>(memo)));
}

}  // namespace detail
}  // namespace platform::ui

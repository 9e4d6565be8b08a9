#include "platform/ui/memo.h"
#include "platform/ui/memo_view.h"
#include "platform/ui/qt/qt_widget.h"
#include "platform/ui/toolkit_text.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace platform::ui {
namespace {

// The document holds the lines shown so far; later ones wait in the list, so that adding a line
// neither edits the document nor lays it out, and the list is laid out and painted once a frame
// however fast the lines come.
class MemoWidget : public QPlainTextEdit, public detail::Peer, public detail::MemoView {
public:
    MemoWidget(Memo& owner, Widget* parent, const std::string& objectName)
        : QPlainTextEdit(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName), owner_(owner) {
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

    int LineAt(int x, int y) const override {
        const QPoint at = viewport()->mapFrom(this, QPoint(x, y));
        if (!viewport()->rect().contains(at)) return -1;
        const QTextBlock block = cursorForPosition(at).block();
        const QRectF bounds = blockBoundingGeometry(block).translated(contentOffset());
        return block.isValid() && at.y() >= bounds.top() && at.y() < bounds.bottom() ? block.blockNumber() : -1;
    }

    bool LineWhollyAcross(int index) const override {
        const QTextBlock block = document()->findBlockByNumber(index);
        QTextCursor start(block);
        QTextCursor end(block);
        end.movePosition(QTextCursor::EndOfBlock);
        return cursorRect(start).left() >= 0 && cursorRect(end).left() <= viewport()->width();
    }

    std::string SelectedText(const std::string& lineBreak) const override {
        return textCursor().selectedText().replace(QChar::ParagraphSeparator, QString::fromStdString(lineBreak)).toStdString();
    }

    void Copy() { QApplication::clipboard()->setText(QString::fromStdString(owner_.CopiedText("\n"))); }

protected:
    // Left and Right scroll sideways, Home and End to the lines' start and end; with a modifier
    // they keep their text edit meaning (Ctrl+Home to the first line, Shift to select).
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Copy)) return Copy();
        QScrollBar* across = horizontalScrollBar();
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return QPlainTextEdit::keyPressEvent(event);
        switch (event->key()) {
        case Qt::Key_Left: return across->triggerAction(QAbstractSlider::SliderSingleStepSub);
        case Qt::Key_Right: return across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        case Qt::Key_Home: return across->triggerAction(QAbstractSlider::SliderToMinimum);
        case Qt::Key_End: return across->triggerAction(QAbstractSlider::SliderToMaximum);
        default: return QPlainTextEdit::keyPressEvent(event);
        }
    }

    // Copy and Select All: a list read, not edited, has nothing else to offer.
    void contextMenuEvent(QContextMenuEvent* event) override {
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("listMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        QAction* copy = menu->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, [this] { Copy(); });
        copy->setEnabled(!owner_.Lines().empty());
        menu->addAction(QStringLiteral("Select &All"), QKeySequence::SelectAll, this, [this] { selectAll(); });
        menu->popup(event->globalPos());
    }

    bool viewportEvent(QEvent* event) override {
        if (event->type() != QEvent::ToolTip) return QPlainTextEdit::viewportEvent(event);
        const auto* help = static_cast<QHelpEvent*>(event);
        const QPoint at = viewport()->mapTo(this, help->pos());
        const std::string tip = owner_.ToolTipAt(at.x(), at.y());
        if (tip.empty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            const QTextBlock block = cursorForPosition(help->pos()).block();
            const QRect line = blockBoundingGeometry(block).translated(contentOffset()).toAlignedRect();
            QToolTip::showText(help->globalPos(), QString::fromStdString(tip), viewport(), line);
        }
        return true;
    }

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
    Memo& owner_;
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

    // A line is read whole, however far it runs past the list's edge: each line is one block.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        if (boundary != QAccessible::LineBoundary && boundary != QAccessible::ParagraphBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        const QTextBlock block = Document().findBlock(Clamped(offset));
        *startOffset = block.position();
        *endOffset = block.position() + block.length() - (block.next().isValid() ? 0 : 1);
        return text(*startOffset, *endOffset);
    }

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

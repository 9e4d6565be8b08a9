// The control tests' probe on Qt: input through Qt Test, pixels from the widgets' own rendering.
#include "platform/ui/qt/qt_widget.h"
#include "ui_probe.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace uitest {
namespace {

using platform::ui::detail::WidgetOf;

// Qt tells the two Enter keys apart: Key_Return is the main one and Key_Enter the one on the
// keypad. The switch has no default, so a compiler can warn about a Key without a case; a value
// outside the enum ends as Key_unknown.
Qt::Key ToQt(Key key) {
    switch (key) {
    case Key::Enter: return Qt::Key_Return;
    case Key::KeypadEnter: return Qt::Key_Enter;
    case Key::Space: return Qt::Key_Space;
    case Key::Tab: return Qt::Key_Tab;
    case Key::Home: return Qt::Key_Home;
    case Key::End: return Qt::Key_End;
    case Key::PageUp: return Qt::Key_PageUp;
    case Key::Left: return Qt::Key_Left;
    case Key::Right: return Qt::Key_Right;
    case Key::Delete: return Qt::Key_Delete;
    case Key::A: return Qt::Key_A;
    case Key::C: return Qt::Key_C;
    case Key::G: return Qt::Key_G;
    case Key::H: return Qt::Key_H;
    case Key::X: return Qt::Key_X;
    }
    return Qt::Key_unknown;
}

// Translates the bit mask flag by flag: kShift | kControl is 3 and gives Qt's Shift and Control
// together. The keypad's Enter also carries KeypadModifier, whatever the caller passed.
Qt::KeyboardModifiers ToQt(Key key, unsigned modifiers) {
    Qt::KeyboardModifiers qt;
    if (modifiers & kShift) qt |= Qt::ShiftModifier;
    if (modifiers & kControl) qt |= Qt::ControlModifier;
    if (modifiers & kAlt) qt |= Qt::AltModifier;
    if (key == Key::KeypadEnter) qt |= Qt::KeypadModifier;
    return qt;
}

// Shift+Tab reaches a widget as Backtab, as the keyboard sends it.
void SendKey(QWidget& widget, Key key, unsigned modifiers) {
    const Qt::Key qtKey = key == Key::Tab && (modifiers & kShift) ? Qt::Key_Backtab : ToQt(key);
    QTest::keyClick(&widget, qtKey, ToQt(key, modifiers));
}

}  // namespace

// Activation is a request the window system answers later, so the result comes from waiting, not
// from the call.
bool ShowActive(platform::ui::Form& form) {
    form.Show();
    QWidget& window = WidgetOf(form);
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window, testsupport::kHangMilliseconds);
}

void PressKey(const Widget& target, Key key, unsigned modifiers) { SendKey(WidgetOf(target), key, modifiers); }

void PressKeyOnFocus(Key key, unsigned modifiers) {
    // Without a focused widget the key is dropped silently.
    if (QWidget* focus = QApplication::focusWidget()) SendKey(*focus, key, modifiers);
}

namespace {

// The mouse reaches the deepest widget under the pointer (a list's viewport, say), as real input does.
struct MouseTarget {
    QWidget* widget;
    QPoint at;
};

// childAt gives null when no visible child lies at the point, and the control itself is then the
// target. Otherwise the point is converted to the child's coordinates, since Qt Test expects a
// position within the widget it sends to.
MouseTarget MouseTargetOf(const Widget& target, int x, int y) {
    QWidget& widget = WidgetOf(target);
    QWidget* child = widget.childAt(x, y);
    if (child == nullptr) return {&widget, QPoint(x, y)};
    return {child, child->mapFrom(&widget, QPoint(x, y))};
}

}  // namespace

void Click(const Widget& target, int x, int y) {
    const MouseTarget mouse = MouseTargetOf(target, x, y);
    QTest::mouseClick(mouse.widget, Qt::LeftButton, {}, mouse.at);
}

void PressMouse(const Widget& target, int x, int y) {
    const MouseTarget mouse = MouseTargetOf(target, x, y);
    QTest::mousePress(mouse.widget, Qt::LeftButton, {}, mouse.at);
}

// The target is looked up again from the release point, so it can differ from the one that was
// pressed.
void ReleaseMouse(const Widget& target, int x, int y) {
    const MouseTarget mouse = MouseTargetOf(target, x, y);
    QTest::mouseRelease(mouse.widget, Qt::LeftButton, {}, mouse.at);
}

bool HasFocus(const Widget& widget) { return WidgetOf(widget).hasFocus(); }

bool IsShown(const Widget& widget) { return WidgetOf(widget).isVisible(); }

Image Capture(const Widget& widget) {
    // The fixed format gives eight bits a channel, whatever format the grab had.
    const QImage grabbed = WidgetOf(widget).grab().toImage().convertToFormat(QImage::Format_RGB32);
    Image image;
    image.width = grabbed.width();
    image.height = grabbed.height();
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    // Rows from top to bottom, each from left to right, is the order Image::At relies on: in an
    // image 140 wide, (5, 2) is pixel 285.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const QRgb pixel = grabbed.pixel(x, y);
            image.pixels.push_back({qRed(pixel), qGreen(pixel), qBlue(pixel)});
        }
    return image;
}

std::vector<std::string> ShownLines(const platform::ui::Memo& memo) {
    std::vector<std::string> lines;
    const QTextDocument& document = *WidgetOf(memo).document();
    // An empty QTextDocument still has one empty block. Without this check an empty memo would
    // seem to show one line; a memo that holds a single empty line still yields one.
    if (memo.Count() == 0 && document.isEmpty()) return lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

int FirstLineInView(const platform::ui::Memo& memo) {
    const QPlainTextEdit& text = WidgetOf(memo);
    // The block at the viewport's top left corner; block numbers start at 0, as the memo's line
    // indexes do.
    return text.cursorForPosition(QPoint(0, 0)).blockNumber();
}

int LastLineInView(const platform::ui::Memo& memo) {
    const QPlainTextEdit& text = WidgetOf(memo);
    const QRect view = text.viewport()->rect();
    // The bottom row of the view selects the lowest line that is at least partly visible.
    QTextCursor cursor = text.cursorForPosition(QPoint(0, view.bottom()));
    // The line under the bottom edge may show only in part.
    if (text.cursorRect(cursor).bottom() > view.bottom()) return cursor.blockNumber() - 1;
    return cursor.blockNumber();
}

int SidewaysScroll(const platform::ui::Memo& memo) { return WidgetOf(memo).horizontalScrollBar()->value(); }

std::string ClipboardText() { return QApplication::clipboard()->text().toStdString(); }

void ClearClipboard() { QApplication::clipboard()->clear(); }

// A list is painted in its viewport, the widget that shows its text.
struct PaintCounter::Hook : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on, so the widget still paints itself.
        return false;
    }
};

PaintCounter::PaintCounter(const Widget& widget) : hook_(std::make_unique<Hook>()) {
    QWidget& qt = WidgetOf(widget);
    // For a scroll area the filter goes on the viewport, because paint events for its contents
    // arrive there and not at the outer widget.
    auto* scrolled = qobject_cast<QAbstractScrollArea*>(&qt);
    (scrolled != nullptr ? scrolled->viewport() : &qt)->installEventFilter(hook_.get());
}

// Defined here, where Hook is complete, as unique_ptr needs to delete it. Destroying the hook also
// removes the filter from the widget.
PaintCounter::~PaintCounter() = default;

int PaintCounter::Count() const { return hook_->paints; }

}  // namespace uitest

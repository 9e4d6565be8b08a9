// The Qt side of the controls, for the .cpp files of platform/ui/qt and for the tests: the widget
// behind each control or window, the placing of docked controls, and the fonts as Qt sees them.
// The public headers name none of this, so that a second implementation can stand behind them.
#pragma once

#include "platform/ui/color.h"
#include "platform/ui/dock.h"
#include "platform/ui/widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QWidget>

#include <string>

namespace platform::ui {
class Button;
class Edit;
class Memo;
}  // namespace platform::ui

namespace platform::ui::detail {

// Every Qt widget behind a control or a window derives from its Qt class and from Peer, which ties
// it to its owner both ways. The owner deletes the widget; when Qt deletes it first (with a parent
// that went before its child), the owner learns of it and does not delete it again.
class Peer {
public:
    // Names the widget, so that tests and accessibility tools can find it among its siblings, and
    // shows it when its parent is already on screen (it would otherwise stay hidden).
    Peer(Widget& owner, QWidget& self, const std::string& objectName);
    virtual ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    static Peer& Of(const Widget& widget) { return *widget.peer_; }
    Widget& Owner() const { return owner_; }
    QWidget& Self() const { return self_; }

    // What accessibility tools are shown for this widget: an interface of the control's own, or
    // null for the one Qt gives its widget class.
    virtual QAccessibleInterface* MakeAccessible() { return nullptr; }
    // A widget that only frames or decorates the window (a backdrop, an unnamed picture or panel)
    // is left out of the tree that accessibility tools walk; an unnamed panel's children take its
    // place under the panel's parent.
    virtual bool IsDecoration() const { return false; }
    virtual bool IsTransparentContainer() const { return false; }

private:
    Widget& owner_;
    QWidget& self_;
};

// The Qt widget a control or window is drawn by.
QWidget& WidgetOf(const Widget& widget);
QLineEdit& WidgetOf(const Edit& edit);
QPushButton& WidgetOf(const Button& button);
QPlainTextEdit& WidgetOf(const Memo& memo);

// The Qt widget a new control goes into; none for a window.
QWidget* ParentWidgetOf(Widget* parent);

// The control or window of type T that `widget` draws; null when it draws none, or another type.
template <class T>
T* ControlOf(const QWidget& widget) {
    const auto* peer = dynamic_cast<const Peer*>(&widget);
    return peer == nullptr ? nullptr : dynamic_cast<T*>(&peer->Owner());
}

// Accessibility.
// Lets each control choose its accessible interface (Peer::MakeAccessible); runs once.
void InstallAccessibility();
// The nearest ancestor of `widget` that accessibility tools see: its parent, unless that is a
// container left out of the tree (see Peer).
QWidget* AccessibleParentOf(const QWidget& widget);
// A widget of ours as accessibility tools see it: it answers to the tree as filtered above.
class AccessibleControl : public QAccessibleWidget {
public:
    AccessibleControl(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    QAccessibleInterface* parent() const override;
};
// The window or a panel: its accessible children skip decorations and take in the children of
// transparent containers.
QAccessibleInterface* NewAccessibleContainer(QWidget& widget, QAccessible::Role role);

// The colours of the window's design in every role and state: Qt's standard light palette with a
// white window. The window sets it whole, so that a dark desktop palette reaches no control.
QPalette LightPalette();

// Draws a frame one window pixel wide just inside `bounds`. Each edge is filled as a rectangle:
// a line drawn with a pen straddles the edge, and at a fractional scale (125 %, 150 %) the half
// outside the widget, or all of it, is clipped away.
void FillFrame(QPainter& painter, const QRect& bounds, const QBrush& brush);

inline QColor QColorOf(Rgb colour) { return QColor(colour.r, colour.g, colour.b); }

// Docking (the public side is platform/ui/dock.h).
// Records where the shell placed `control`, in the parent's designed client area.
void SetDesignedBounds(QWidget& control, const QRect& bounds);
void SetDock(QWidget& control, Dock dock);
Dock DockOf(const QWidget& control);
// Records the client size the window was designed for; docked children are placed against it.
void SetDesignedClientSize(QWidget& container, int width, int height);
// Moves `control` to where its dock puts it within its parent's current size.
void PlaceDocked(QWidget& control);
// Places every docked child of `container`.
void PlaceDockedChildren(QWidget& container);

// Fonts (the public side is platform/ui/fonts.h).
// The program's default font: the default family, character height 11 pixels.
QFont DefaultFont();

// A face's line, measured as Windows lays text out: the ascent and descent from the face's OS/2
// table (usWinAscent, usWinDescent) scaled to the pixel size and rounded each. Faces without the
// tables fall back to Qt's own metrics.
struct CellMetrics {
    int ascent = 0;
    int descent = 0;
    int Height() const { return ascent + descent; }  // the font's cell height
};
CellMetrics CellMetricsOf(const QFont& font);

// The largest pixel size of `font`'s face whose cell height (CellMetricsOf) does not exceed
// `cellHeight`; at least 1.
int PixelSizeForCellHeight(const QFont& font, int cellHeight);

}  // namespace platform::ui::detail

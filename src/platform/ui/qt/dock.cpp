/*
 * Stores a control's designed bounds and dock on the widget and computes docked geometry from them
 * and the parent's size. Starting from the design rather than the last geometry keeps repeated
 * resizes from adding up. Containers call PlaceDockedChildren when their size changes.
 */
#include "platform/ui/qt/qt_widget.h"

#include <QSize>
#include <QVariant>
#include <QWidget>

namespace platform::ui::detail {
namespace {

// Stored as dynamic properties so that a window can lay out any kind of control among its
// children without knowing its type.
constexpr const char* kDesignedBounds = "platformUiDesignedBounds";
constexpr const char* kDock = "platformUiDock";
constexpr const char* kDesignedClient = "platformUiDesignedClient";

QRect DesignedBounds(const QWidget& control) {
    const QVariant stored = control.property(kDesignedBounds);
    // Without stored bounds, the present geometry counts as the design.
    return stored.isValid() ? stored.toRect() : control.geometry();
}

}  // namespace

void SetDesignedBounds(QWidget& control, const QRect& bounds) {
    control.setProperty(kDesignedBounds, bounds);
    control.setGeometry(bounds);
    PlaceDocked(control);
}

void SetDock(QWidget& control, Dock dock) {
    // Saved before docking moves the control, so that Dock::None can put it back.
    if (!control.property(kDesignedBounds).isValid())
        control.setProperty(kDesignedBounds, control.geometry());
    control.setProperty(kDock, static_cast<int>(dock));
    if (dock == Dock::None)
        control.setGeometry(DesignedBounds(control));
    else
        PlaceDocked(control);
}

Dock DockOf(const QWidget& control) {
    const QVariant stored = control.property(kDock);
    return stored.isValid() ? static_cast<Dock>(stored.toInt()) : Dock::None;
}

void SetDesignedClientSize(QWidget& container, int width, int height) {
    container.setProperty(kDesignedClient, QSize(width, height));
}

void PlaceDocked(QWidget& control) {
    const Dock dock = DockOf(control);
    QWidget* parent = control.parentWidget();
    if (dock == Dock::None || parent == nullptr) return;

    const QRect designed = DesignedBounds(control);
    const QVariant client = parent->property(kDesignedClient);
    // With no designed client size the parent's present height stands in, and a bottom-docked
    // control lands at its designed top.
    const int designedHeight = client.isValid() ? client.toSize().height() : parent->height();
    int top = designed.top();
    // Keeps the designed distance to the bottom edge: top 360 in a client 400 high becomes 500 -
    // (400 - 360) = 460 when the parent is 500 high.
    if (dock == Dock::Bottom) top = parent->height() - (designedHeight - designed.top());
    control.setGeometry(0, top, parent->width(), designed.height());
}

void PlaceDockedChildren(QWidget& container) {
    for (QWidget* child : container.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        PlaceDocked(*child);
}

}  // namespace platform::ui::detail

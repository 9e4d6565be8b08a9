/*
 * Carries out the toolkit-neutral control calls on the QWidget behind the control. Placement goes
 * through the dock helpers, which remember the designed bounds, while the getters read the present
 * geometry, which docking may have changed.
 */
#include "platform/ui/control.h"

#include "platform/ui/qt/qt_widget.h"

#include <QCursor>

namespace platform::ui {
namespace {

// A value without a case of its own ends at the arrow too.
Qt::CursorShape ToQt(CursorShape shape) {
    switch (shape) {
    case CursorShape::Hand: return Qt::PointingHandCursor;
    case CursorShape::Arrow: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace

void Control::SetBounds(int left, int top, int width, int height) {
    detail::SetDesignedBounds(detail::WidgetOf(*this), QRect(left, top, width, height));
}

void Control::SetPosition(int left, int top) {
    QWidget& widget = detail::WidgetOf(*this);
    // The present size is recorded as the designed size together with the new position.
    detail::SetDesignedBounds(widget, QRect(left, top, widget.width(), widget.height()));
}

int Control::Left() const { return detail::WidgetOf(*this).x(); }
int Control::Top() const { return detail::WidgetOf(*this).y(); }
int Control::Width() const { return detail::WidgetOf(*this).width(); }
int Control::Height() const { return detail::WidgetOf(*this).height(); }

void Control::SetDock(Dock dock) { detail::SetDock(detail::WidgetOf(*this), dock); }

Dock Control::GetDock() const { return detail::DockOf(detail::WidgetOf(*this)); }

// True only when the parents are shown as well: a control in a window not yet shown reports false.
// Enabled() likewise depends on the parents.
bool Control::Visible() const { return detail::WidgetOf(*this).isVisible(); }

void Control::SetEnabled(bool enabled) { detail::WidgetOf(*this).setEnabled(enabled); }

bool Control::Enabled() const { return detail::WidgetOf(*this).isEnabled(); }

void Control::SetCursorShape(CursorShape shape) { detail::WidgetOf(*this).setCursor(ToQt(shape)); }

// This reason makes an Edit select its whole text.
void Control::SetFocus() { detail::WidgetOf(*this).setFocus(Qt::OtherFocusReason); }

void Control::SetAccessibleName(const std::string& utf8) {
    detail::WidgetOf(*this).setAccessibleName(QString::fromStdString(utf8));
}

std::string Control::AccessibleName() const { return detail::WidgetOf(*this).accessibleName().toStdString(); }

}  // namespace platform::ui

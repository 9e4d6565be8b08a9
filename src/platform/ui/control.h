// What every control offers, whatever Qt widget it is built on.
#pragma once

#include "platform/ui/cursor_shape.h"
#include "platform/ui/dock.h"

#include <QCursor>
#include <QString>
#include <QWidget>

#include <string>

namespace platform::ui {

namespace detail {
Qt::CursorShape ToQt(CursorShape shape);
}

// `Base` is the Qt widget the control is made of. The control is named so that tests (and
// accessibility tools) can find it among its parent's children.
template <class Base>
class Control : public Base {
public:
    Control(QWidget* parent, const std::string& objectName) : Base(parent) {
        this->setObjectName(QString::fromStdString(objectName));
        // Children of a window that is already on screen would otherwise stay hidden.
        if (parent != nullptr && parent->isVisible()) this->show();
    }

    // Position and size in pixels within the parent's client area.
    void SetBounds(int left, int top, int width, int height) {
        detail::SetDesignedBounds(*this, QRect(left, top, width, height));
    }
    void SetPosition(int left, int top) {
        detail::SetDesignedBounds(*this, QRect(left, top, this->width(), this->height()));
    }
    int Left() const { return this->x(); }
    int Top() const { return this->y(); }
    int Width() const { return this->width(); }
    int Height() const { return this->height(); }

    void SetDock(Dock dock) { detail::SetDock(*this, dock); }
    Dock GetDock() const { return detail::DockOf(*this); }

    bool Visible() const { return this->isVisible(); }
    void SetEnabled(bool enabled) { this->setEnabled(enabled); }
    bool Enabled() const { return this->isEnabled(); }

    void SetCursorShape(CursorShape shape) { this->setCursor(detail::ToQt(shape)); }
    void SetHandCursor() { SetCursorShape(CursorShape::Hand); }

    void SetFocus() { this->setFocus(Qt::OtherFocusReason); }
};

}  // namespace platform::ui

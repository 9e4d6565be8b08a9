// Which edge of its window a control keeps to when the window is maximised.
//
// A docked control spans the parent's width. A top-docked one keeps its designed distance from the
// top edge, a bottom-docked one its designed distance from the bottom edge; undocked controls keep
// their designed place.
#pragma once

#include <QRect>

class QWidget;

namespace platform::ui {

enum class Dock { None, Top, Bottom };

namespace detail {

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

}  // namespace detail
}  // namespace platform::ui

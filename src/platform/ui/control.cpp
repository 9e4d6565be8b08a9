/*
 * Maps the controls' pointer shapes to Qt's; any shape but Hand gives the arrow.
 */
#include "platform/ui/control.h"

namespace platform::ui::detail {

Qt::CursorShape ToQt(CursorShape shape) {
    switch (shape) {
    case CursorShape::Hand: return Qt::PointingHandCursor;
    case CursorShape::Arrow: break;
    }
    return Qt::ArrowCursor;
}

}  // namespace platform::ui::detail

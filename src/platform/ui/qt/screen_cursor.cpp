#include "platform/ui/screen_cursor_view.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::ui::detail {

// Qt keeps a stack of override cursors; ScreenCursor pushes at most one.
void ShowWaitCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }

void ShowOwnCursors() { QGuiApplication::restoreOverrideCursor(); }

}  // namespace platform::ui::detail

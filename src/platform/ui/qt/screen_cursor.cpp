#include "platform/ui/screen_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform::ui {
namespace {

// Qt keeps a stack of override cursors; the program pushes at most one.
bool busy = false;

}  // namespace

void ScreenCursor::SetBusy() {
    if (busy) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    busy = true;
}

void ScreenCursor::SetNormal() {
    if (!busy) return;
    QGuiApplication::restoreOverrideCursor();
    busy = false;
}

bool ScreenCursor::IsBusy() { return busy; }

}  // namespace platform::ui

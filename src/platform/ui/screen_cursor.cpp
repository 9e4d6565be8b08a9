/*
 * Keeps one busy flag, so that repeated calls stop here and only a real change of state reaches
 * the backend.
 */
#include "platform/ui/screen_cursor.h"

#include "platform/ui/screen_cursor_view.h"

namespace platform::ui {
namespace {

bool busy = false;

}  // namespace

void ScreenCursor::SetBusy() {
    if (busy) return;
    busy = true;
    detail::ShowWaitCursor();
}

void ScreenCursor::SetNormal() {
    if (!busy) return;
    busy = false;
    detail::ShowOwnCursors();
}

bool ScreenCursor::IsBusy() { return busy; }

}  // namespace platform::ui

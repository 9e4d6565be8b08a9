#include "platform/ui/screen_cursor.h"
#include "platform/ui/screen_cursor_view.h"
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui::detail {
namespace {

// Windows asks a window for its cursor only when the mouse moves; the window under the pointer is
// asked at once, so that the change shows without waiting for the mouse.
void RefreshCursor() {
    POINT point;
    if (!GetCursorPos(&point)) return;
    const HWND hwnd = WindowFromPoint(point);
    if (hwnd == nullptr || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return;
    const auto hit = SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
    SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(hit, WM_MOUSEMOVE));
}

}  // namespace

void ShowWaitCursor() { RefreshCursor(); }

void ShowOwnCursors() { RefreshCursor(); }

bool IsBusy() { return ScreenCursor::IsBusy(); }

// While busy every window of the program shows the wait cursor, its frame included; otherwise a
// control with a cursor of its own shows it over its client area, and the others keep their
// class's cursor.
bool SetCursorFor(const Peer& peer, LPARAM hitTest) {
    if (ScreenCursor::IsBusy()) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return true;
    }
    if (LOWORD(hitTest) != HTCLIENT || peer.cursor == CursorShape::Arrow) return false;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return true;
}

}  // namespace platform::ui::detail

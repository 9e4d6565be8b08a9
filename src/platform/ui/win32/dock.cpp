// Placing controls: the shell's logical pixels to the screen's, and docked controls following the
// width of their parent.
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui::detail {
namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT LogicalBoundsOf(HWND hwnd) {
    const RECT device = DeviceBoundsOf(hwnd);
    const int left = FromDevice(device.left);
    const int top = FromDevice(device.top);
    return {left, top, left + FromDevice(Width(device)), top + FromDevice(Height(device))};
}

}  // namespace

// The screen's density, read once: the manifest declares the program aware of it, so Windows
// leaves the scaling to the program.
int Dpi() {
    static const int dpi = [] {
        const HDC screen = GetDC(nullptr);
        const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int ToDevice(int logical) { return MulDiv(logical, Dpi(), 96); }

int FromDevice(int device) { return MulDiv(device, 96, Dpi()); }

void PlaceWindow(Peer& peer, const RECT& bounds) {
    if (peer.Hwnd() == nullptr) return;
    const int left = ToDevice(bounds.left);
    const int top = ToDevice(bounds.top);
    SetWindowPos(peer.Hwnd(), nullptr, left, top, ToDevice(bounds.right) - left, ToDevice(bounds.bottom) - top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetDesignedBounds(Peer& peer, const RECT& bounds) {
    peer.designed = bounds;
    peer.hasDesigned = true;
    PlaceWindow(peer, bounds);
    PlaceDocked(peer);
}

void PlaceDocked(Peer& peer) {
    const HWND parent = peer.Hwnd() == nullptr ? nullptr : GetParent(peer.Hwnd());
    if (peer.dock == Dock::None || parent == nullptr) return;
    RECT client{};
    GetClientRect(parent, &client);
    const int width = FromDevice(Width(client));
    const int height = FromDevice(Height(client));
    const RECT designed = peer.hasDesigned ? peer.designed : LogicalBoundsOf(peer.Hwnd());
    const Peer* container = Peer::FromHwnd(parent);
    const int designedHeight = container != nullptr ? container->DesignedClientHeight().value_or(height) : height;
    int top = designed.top;
    if (peer.dock == Dock::Bottom) top = height - (designedHeight - designed.top);
    PlaceWindow(peer, {0, top, width, top + Height(designed)});
}

void ChildrenFollow(HWND container) {
    for (HWND child = GetWindow(container, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (Peer* peer = Peer::FromHwnd(child)) peer->FollowParent();
}

}  // namespace platform::ui::detail

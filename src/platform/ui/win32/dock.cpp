// Placing controls: the shell's logical pixels to the screen's, and docked controls following the
// width of their parent.
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui::detail {
namespace {

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT LogicalBoundsOf(HWND hwnd) {
    const RECT device = DeviceBoundsOf(hwnd);
    const int left = FromDevice(hwnd, device.left);
    const int top = FromDevice(hwnd, device.top);
    return {left, top, left + FromDevice(hwnd, Width(device)), top + FromDevice(hwnd, Height(device))};
}

// The calls that know a window's own density came with Windows 10 (1607); before it, every
// window has the system's.
template <class Function>
Function* User32Function(const char* name) {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return nullptr;
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

BOOL CALLBACK RelayoutChild(HWND child, LPARAM) {
    Peer* peer = Peer::FromHwnd(child);
    if (peer == nullptr) return TRUE;
    if (peer->hasDesigned) PlaceWindow(*peer, peer->designed);
    peer->DpiChanged();
    return TRUE;
}

}  // namespace

// The screen's density when the program started: the manifest declares the program aware of it,
// so Windows leaves the scaling to the program.
int SystemDpi() {
    static const int dpi = [] {
        const HDC screen = GetDC(nullptr);
        const int value = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen != nullptr) ReleaseDC(nullptr, screen);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

int ScreenDpiOf(HWND hwnd) {
    static const auto getDpiForWindow = User32Function<UINT WINAPI(HWND)>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow != nullptr && hwnd != nullptr ? getDpiForWindow(hwnd) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

int DpiOf(HWND hwnd) {
    const Peer* form = hwnd == nullptr ? nullptr : Peer::FromHwnd(GetAncestor(hwnd, GA_ROOT));
    const std::optional<int> dpi = form != nullptr ? form->FormDpi() : std::nullopt;
    return dpi.value_or(SystemDpi());
}

int ToDevice(HWND hwnd, int logical) { return MulDiv(logical, DpiOf(hwnd), 96); }

int FromDevice(HWND hwnd, int device) { return MulDiv(device, 96, DpiOf(hwnd)); }

SIZE OuterSizeAt(SIZE client, DWORD style, DWORD exStyle, int dpi) {
    using AdjustForDpi = BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpi>("AdjustWindowRectExForDpi");
    RECT bounds{0, 0, client.cx, client.cy};
    if (adjustForDpi == nullptr || !adjustForDpi(&bounds, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&bounds, style, FALSE, exStyle);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

// EnumChildWindows visits a window before the windows inside it, so that a panel has its new size
// before its own children are placed in it.
void RelayoutAtDpi(HWND form) { EnumChildWindows(form, &RelayoutChild, 0); }

void PlaceWindow(Peer& peer, const RECT& bounds) {
    const HWND hwnd = peer.Hwnd();
    if (hwnd == nullptr) return;
    const int left = ToDevice(hwnd, bounds.left);
    const int top = ToDevice(hwnd, bounds.top);
    const int width = ToDevice(hwnd, bounds.right) - left;
    const int height = ToDevice(hwnd, bounds.bottom) - top;
    SetWindowPos(hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    peer.placed = bounds;
    peer.placedDevice = {left, top, left + width, top + height};
    peer.hasPlaced = true;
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
    const int width = FromDevice(parent, Width(client));
    const int height = FromDevice(parent, Height(client));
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

#include "platform/ui/control.h"

#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

detail::Peer& PeerOf(const Control& control) { return detail::Peer::Of(control); }

// The control's bounds in logical pixels: as they were given while the control stays where they
// put it (scaled and read back, 21 pixels at 125 % would come back as 22), else as the device
// pixels read at the form's density.
RECT LogicalBounds(const Control& control) {
    const detail::Peer& peer = PeerOf(control);
    const HWND hwnd = peer.Hwnd();
    const RECT device = detail::DeviceBoundsOf(hwnd);
    if (peer.hasPlaced && EqualRect(&device, &peer.placedDevice)) return peer.placed;
    const int left = detail::FromDevice(hwnd, device.left);
    const int top = detail::FromDevice(hwnd, device.top);
    return {left, top, left + detail::FromDevice(hwnd, device.right - device.left),
            top + detail::FromDevice(hwnd, device.bottom - device.top)};
}

}  // namespace

void Control::SetBounds(int left, int top, int width, int height) {
    detail::SetDesignedBounds(PeerOf(*this), {left, top, left + width, top + height});
}

void Control::SetPosition(int left, int top) {
    detail::SetDesignedBounds(PeerOf(*this), {left, top, left + Width(), top + Height()});
}

int Control::Left() const { return LogicalBounds(*this).left; }
int Control::Top() const { return LogicalBounds(*this).top; }

int Control::Width() const {
    const RECT bounds = LogicalBounds(*this);
    return bounds.right - bounds.left;
}

int Control::Height() const {
    const RECT bounds = LogicalBounds(*this);
    return bounds.bottom - bounds.top;
}

void Control::SetDock(Dock dock) {
    detail::Peer& peer = PeerOf(*this);
    if (!peer.hasDesigned) {
        peer.designed = {Left(), Top(), Left() + Width(), Top() + Height()};
        peer.hasDesigned = true;
    }
    peer.dock = dock;
    if (dock == Dock::None)
        detail::PlaceWindow(peer, peer.designed);
    else
        detail::PlaceDocked(peer);
}

Dock Control::GetDock() const { return PeerOf(*this).dock; }

bool Control::Visible() const {
    const HWND hwnd = detail::HwndOf(*this);
    return hwnd != nullptr && IsWindowVisible(hwnd);
}

void Control::SetEnabled(bool enabled) {
    if (const HWND hwnd = detail::HwndOf(*this)) EnableWindow(hwnd, enabled ? TRUE : FALSE);
}

bool Control::Enabled() const {
    const HWND hwnd = detail::HwndOf(*this);
    return hwnd != nullptr && IsWindowEnabled(hwnd);
}

void Control::SetCursorShape(CursorShape shape) { PeerOf(*this).cursor = shape; }

// The program moving the focus counts as the keyboard doing it: an edit box selects its text.
void Control::SetFocus() {
    detail::Peer& peer = PeerOf(*this);
    if (peer.Hwnd() == nullptr) return;
    ::SetFocus(peer.Hwnd());
    // A window not yet on screen takes the focus when it is shown.
    if (detail::Peer* form = detail::Peer::FromHwnd(GetAncestor(peer.Hwnd(), GA_ROOT)))
        form->RememberFocus(peer.Hwnd());
    peer.FocusedFromKeyboard();
}

void Control::SetAccessibleName(const std::string& utf8) {
    detail::Peer& peer = PeerOf(*this);
    peer.accessibleName = utf8;
    detail::ExposeAccessibleName(peer);
}

std::string Control::AccessibleName() const { return PeerOf(*this).accessibleName; }

}  // namespace platform::ui

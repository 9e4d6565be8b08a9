// Drawing the controls this library paints itself.
#include "platform/ui/win32/win32_widget.h"

#include <algorithm>

namespace platform::ui::detail {
namespace {

// ExtTextOutW with ETO_OPAQUE and no string fills the rectangle with the background colour, so no
// brush has to be made and freed. The old background colour is put back because the DC is shared
// with whatever draws next.
void Fill(HDC dc, const RECT& area, COLORREF colour) {
    const COLORREF old = SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

SIZE SizeOf(const RECT& r) { return {r.right - r.left, r.bottom - r.top}; }

}  // namespace

void FillFrame(HWND hwnd, HDC dc, const RECT& bounds, COLORREF colour) {
    // One logical pixel in device pixels, and at least one, so the frame cannot vanish. The four
    // strips lie inside `bounds`, sharing their corners.
    const int line = std::max(1, ToDevice(hwnd, 1));
    if (bounds.right - bounds.left < 1 || bounds.bottom - bounds.top < 1) return;
    Fill(dc, {bounds.left, bounds.top, bounds.right, bounds.top + line}, colour);
    Fill(dc, {bounds.left, bounds.bottom - line, bounds.right, bounds.bottom}, colour);
    Fill(dc, {bounds.left, bounds.top, bounds.left + line, bounds.bottom}, colour);
    Fill(dc, {bounds.right - line, bounds.top, bounds.right, bounds.bottom}, colour);
}

// The parent's white, then each painted sibling below `peer` that overlaps it, lowest first, each
// moved to where it lies relative to `peer` and clipped to its own bounds.
void PaintBeneath(const Peer& peer, HDC dc) {
    const HWND self = peer.Hwnd();
    const RECT own = DeviceBoundsOf(self);
    Fill(dc, {0, 0, own.right - own.left, own.bottom - own.top}, kWindowColour);

    std::vector<HWND> below;
    // GW_HWNDNEXT walks down the z-order, so `below` is filled from the nearest sibling to the
    // lowest; the drawing loop runs backwards to put the lowest down first.
    for (HWND sibling = GetWindow(self, GW_HWNDNEXT); sibling != nullptr; sibling = GetWindow(sibling, GW_HWNDNEXT)) {
        RECT overlap{};
        const RECT bounds = DeviceBoundsOf(sibling);
        if (IsWindowVisible(sibling) && IntersectRect(&overlap, &own, &bounds)) below.push_back(sibling);
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it) {
        Peer* sibling = Peer::FromHwnd(*it);
        // A sibling window that has no Peer cannot be asked to draw itself and is passed over.
        if (sibling == nullptr) continue;
        const RECT bounds = DeviceBoundsOf(*it);
        const SIZE size = SizeOf(bounds);
        // The saved state undoes both the moved origin and the clip; without it they would add up
        // from one sibling to the next.
        const int saved = SaveDC(dc);
        // With `own` starting at x 100 and the sibling at x 80 the origin moves by -20, so the
        // sibling's column 20 lands on this peer's column 0. The clip that follows is measured
        // from the moved origin.
        OffsetViewportOrgEx(dc, bounds.left - own.left, bounds.top - own.top, nullptr);
        IntersectClipRect(dc, 0, 0, size.cx, size.cy);
        sibling->DrawContent(dc, size);
        RestoreDC(dc, saved);
    }
}

void PaintedPeer::CreatePainted(Widget* parent, DWORD style) { CreateOwnWindow(kPaintedClass, style, 0, parent); }

// Draws the content alone, without PaintBeneath: the peer that asks has already drawn the lower
// siblings itself.
void PaintedPeer::DrawContent(HDC dc, SIZE size) { Draw(dc, size); }

// Returns true when `result` holds the answer the window procedure must return; on false `result`
// is left untouched. For the messages answered here `wParam` carries the DC.
bool AnswerWhiteBackground(HWND container, UINT message, WPARAM wParam, LRESULT& result) {
    const auto dc = reinterpret_cast<HDC>(wParam);
    switch (message) {
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        SetBkColor(dc, kWindowColour);
        result = reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        return true;
    case WM_PRINTCLIENT: {
        RECT client{};
        GetClientRect(container, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        result = 0;
        return true;
    }
    default:
        return false;
    }
}

void PaintedPeer::Repaint() {
    if (Hwnd() != nullptr) InvalidateRect(Hwnd(), nullptr, FALSE);
}

// Everything is drawn into an off-screen bitmap and copied over in one step, so the layers beneath
// never flicker on the screen.
void PaintedPeer::PaintInto(HDC target) {
    RECT client{};
    GetClientRect(Hwnd(), &client);
    const SIZE size = SizeOf(client);
    if (size.cx <= 0 || size.cy <= 0) return;
    const HDC buffer = CreateCompatibleDC(target);
    // Made from `target`, not `buffer`: a new memory DC holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(target, size.cx, size.cy);
    const HGDIOBJ old = SelectObject(buffer, bitmap);
    if (!Opaque()) PaintBeneath(*this, buffer);
    Draw(buffer, size);
    BitBlt(target, 0, 0, size.cx, size.cy, buffer, 0, 0, SRCCOPY);
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(buffer, old);
    DeleteObject(bitmap);
    DeleteDC(buffer);
}

LRESULT PaintedPeer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 1;  // the paint covers everything
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint also marks the window as painted; without it Windows would go on sending
        // WM_PAINT.
        const HDC dc = BeginPaint(Hwnd(), &paint);
        PaintInto(dc);
        EndPaint(Hwnd(), &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintInto(reinterpret_cast<HDC>(wParam));
        return 0;
    default:
        return DefaultProc(message, wParam, lParam);
    }
}

}  // namespace platform::ui::detail

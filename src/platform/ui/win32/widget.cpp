/*
 * Gives a control its Win32 window and routes that window's messages back to the control's peer.
 * CreateOwnWindow or CreateSystemWindow makes the window, then Attach stores the peer as a window
 * property and, for a system class, subclasses the window. From then on the window procedures find
 * the peer and call Handle, which deals with the shared messages and passes the rest to OnMessage.
 * Detach undoes the tie, whichever of peer and window goes first. The peers also share one list,
 * TabChain, which MoveFocus walks to find the next control for Tab.
 */
#include "platform/ui/widget.h"

#include "platform/ui/win32/win32_widget.h"

#include <commctrl.h>

#include <algorithm>

namespace platform::ui {

Widget::~Widget() {
    // The peer destroys the window (and with it the windows of any children still attached).
    delete peer_;
}

namespace detail {
namespace {

constexpr const wchar_t* kPeerProperty = L"PlatformUiPeer";
constexpr UINT_PTR kSubclassId = 1;

}  // namespace

std::vector<Peer*>& TabChain() {
    static std::vector<Peer*> chain;
    return chain;
}

Peer::Peer(Widget& owner, const std::string& objectName) : owner_(owner), objectName_(objectName) {
    owner_.peer_ = this;
    TabChain().push_back(this);
}

Peer::~Peer() {
    DestroyNow();
    std::vector<Peer*>& chain = TabChain();
    chain.erase(std::remove(chain.begin(), chain.end(), this), chain.end());
    owner_.peer_ = nullptr;
}

void Peer::DestroyNow() {
    if (hwnd_ == nullptr) return;
    // Copied because Detach clears hwnd_. Detached first, the messages DestroyWindow sends find no
    // peer here; child windows keep theirs and detach at their own WM_NCDESTROY.
    const HWND hwnd = hwnd_;
    Detach();
    DestroyWindow(hwnd);
}

Peer* Peer::FromHwnd(HWND hwnd) {
    return hwnd == nullptr ? nullptr : static_cast<Peer*>(GetPropW(hwnd, kPeerProperty));
}

void Peer::CreateOwnWindow(const wchar_t* className, DWORD style, DWORD exStyle, Widget* parent) {
    RegisterClasses();
    const HWND parentHwnd = ParentHwndOf(parent);
    if (parentHwnd != nullptr) style |= WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    // CW_USEDEFAULT lets Windows choose a place for a top-level window only; a child starts at 0,
    // 0. Both start with no size and get one when placed.
    const int origin = parentHwnd != nullptr ? 0 : CW_USEDEFAULT;
    const HWND hwnd = CreateWindowExW(exStyle, className, L"", style, origin, origin, 0, 0, parentHwnd, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    // Messages sent during CreateWindowExW, WM_CREATE among them, come before this and get default
    // handling, so set-up belongs after this call, not in OnMessage.
    Attach(hwnd, Procedure::kOwn);
}

void Peer::CreateSystemWindow(const wchar_t* className, DWORD style, DWORD exStyle, Widget* parent) {
    RegisterClasses();
    style |= WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    const HWND hwnd = CreateWindowExW(exStyle, className, L"", style, 0, 0, 0, 0, ParentHwndOf(parent), nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    // Sent before Attach, so the peer's OnMessage does not see this first font; the one DpiChanged
    // sends does pass through it.
    if (hwnd != nullptr) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont(DpiOf(hwnd))), FALSE);
    Attach(hwnd, Procedure::kSubclassed);
}

// Windows puts a new child at the bottom of its siblings; raised to the top, a control created
// later is drawn above an earlier one where they overlap, as the shell lays the window out.
void Peer::Attach(HWND hwnd, Procedure procedure) {
    // A failed creation leaves hwnd_ null, which DestroyNow, Detach and DpiChanged accept.
    if (hwnd == nullptr) return;
    hwnd_ = hwnd;
    subclassed_ = procedure == Procedure::kSubclassed;
    SetPropW(hwnd, kPeerProperty, this);
    if (subclassed_) SetWindowSubclass(hwnd, &SystemWindowProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Peer::Detach() {
    if (hwnd_ == nullptr) return;
    RemovePropW(hwnd_, kPeerProperty);
    if (subclassed_) RemoveWindowSubclass(hwnd_, &SystemWindowProc, kSubclassId);
    hwnd_ = nullptr;
}

LRESULT Peer::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return subclassed_ ? DefSubclassProc(hwnd_, message, wParam, lParam)
                       : DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT Peer::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) { return DefaultProc(message, wParam, lParam); }

void Peer::FollowParent() { PlaceDocked(*this); }

void Peer::DpiChanged() {
    if (subclassed_ && hwnd_ != nullptr)
        SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont(DpiOf(hwnd_))), TRUE);
}

void Peer::DrawContent(HDC, SIZE) {}

bool Peer::Reflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

// What every window of ours does alike: the cursor, notifications handed back to the child that
// sent them, and forgetting the window as it goes.
LRESULT Peer::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // A child's default handling offers this message to its parent first, with wParam still naming
    // the child. The handle test keeps a parent from imposing its own cursor there.
    case WM_SETCURSOR:
        // Busy, the cursor is answered for children too (a disabled one asks its parent).
        if ((IsBusy() || reinterpret_cast<HWND>(wParam) == hwnd_) && SetCursorFor(*this, lParam)) return TRUE;
        break;
    // For these messages lParam is the child's window. A WM_COMMAND from a menu or an accelerator
    // has 0 there, finds no peer and goes on to OnMessage.
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN: {
        Peer* child = FromHwnd(reinterpret_cast<HWND>(lParam));
        LRESULT result = 0;
        if (child != nullptr && child != this && child->Reflected(message, wParam, lParam, result)) return result;
        break;
    }
    // The last message a window gets. Detach clears hwnd_, so the default handling needs the
    // copies, and OnMessage is bypassed. The peer lives on with a null window until its owner
    // deletes it.
    case WM_NCDESTROY: {
        const HWND hwnd = hwnd_;
        const bool subclassed = subclassed_;
        Detach();
        return subclassed ? DefSubclassProc(hwnd, message, wParam, lParam)
                          : DefWindowProcW(hwnd, message, wParam, lParam);
    }
    default:
        break;
    }
    return OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Peer* peer = Peer::FromHwnd(hwnd);
    if (peer == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    return peer->Handle(message, wParam, lParam);
}

LRESULT CALLBACK SystemWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* peer = reinterpret_cast<Peer*>(data);
    if (peer == nullptr || peer->Hwnd() != hwnd) return DefSubclassProc(hwnd, message, wParam, lParam);
    return peer->Handle(message, wParam, lParam);
}

HWND HwndOf(const Widget& widget) { return Peer::Of(widget).Hwnd(); }

HWND ParentHwndOf(Widget* parent) { return parent == nullptr ? nullptr : HwndOf(*parent); }

namespace {

bool TakesTabNow(const Peer& peer, HWND form) {
    const HWND hwnd = peer.Hwnd();
    // The chain holds the peers of every form, hence the root test. IsWindowVisible also checks
    // the ancestors, so a control on a hidden panel is passed over.
    return hwnd != nullptr && peer.TakesTabFocus() && GetAncestor(hwnd, GA_ROOT) == form && IsWindowVisible(hwnd) &&
           IsWindowEnabled(hwnd);
}

// The peer of the focused window, or of the nearest of its ancestors that has one, below `form`.
const Peer* FocusedPeer(HWND form) {
    // Climbing finds the control when the focus is in an inner window without a peer, such as the
    // edit box inside a combo box.
    for (HWND hwnd = GetFocus(); hwnd != nullptr && hwnd != form; hwnd = GetParent(hwnd))
        if (const Peer* peer = Peer::FromHwnd(hwnd)) return peer;
    return nullptr;
}

}  // namespace

bool MoveFocus(HWND form, TabDirection direction) {
    const bool forward = direction == TabDirection::kForward;
    const std::vector<Peer*> chain = TabChain();  // a copy: focus handlers may create controls
    const auto count = static_cast<std::ptrdiff_t>(chain.size());
    if (count == 0) return false;
    const Peer* current = FocusedPeer(form);
    const auto at = std::find(chain.begin(), chain.end(), current);
    // With no current control the start lies just outside the chain, so the first step lands on an
    // end: -1 + 1 = 0 forward, or 4 - 1 = 3 backward in a chain of 4.
    const std::ptrdiff_t start = at != chain.end() ? at - chain.begin() : (forward ? -1 : count);
    // Runs up to count itself: starting from -1, only the last step reaches the last peer.
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        // The remainder of a negative number is negative in C++, so count is added and the
        // remainder taken again. Backward from 0 in a chain of 4: -1 % 4 = -1, then 3 % 4 = 3, the
        // last peer.
        const std::ptrdiff_t index = ((start + (forward ? step : -step)) % count + count) % count;
        Peer* candidate = chain[static_cast<std::size_t>(index)];
        if (candidate == current || !TakesTabNow(*candidate, form)) continue;
        SetFocus(candidate->Hwnd());
        candidate->FocusedFromKeyboard();
        return true;
    }
    return false;
}

RECT DeviceBoundsOf(HWND hwnd) {
    RECT bounds{};
    if (hwnd == nullptr || !GetWindowRect(hwnd, &bounds)) return bounds;
    // GA_PARENT gives the desktop for a top-level window, whose bounds stay in screen coordinates.
    // For a child, a screen left of 130 in a parent whose client area starts at 100 becomes 30.
    const HWND parent = GetAncestor(hwnd, GA_PARENT);
    if (parent != nullptr && parent != GetDesktopWindow())
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

}  // namespace detail
}  // namespace platform::ui

#include "platform/ui/form.h"

#include "platform/ui/win32/win32_widget.h"

#include <algorithm>

namespace platform::ui {
namespace {

// Minimise and maximise offered, and a sizing border: a window that can be maximised can be made
// larger by hand as well, never smaller than designed.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_CONTROLPARENT;

}  // namespace

class Form::View : public detail::Peer {
public:
    View(Form& owner, const std::string& objectName) : Peer(owner, objectName), owner_(owner) {
        CreateOwnWindow(detail::kFormClass, kStyle, kExStyle, nullptr);
        SetClientSize(designed_);
    }

    ~View() override {
        const HWND hwnd = Hwnd();
        for (HICON& icon : icons_) {
            if (icon != nullptr) DestroyIcon(icon);
        }
        DestroyNow();
        detail::FormClosed(hwnd);
    }

    bool IsForm() const override { return true; }
    std::optional<int> DesignedClientHeight() const override { return designed_.cy; }
    std::optional<int> FormDpi() const override { return dpi_; }

    void SetClientSize(SIZE size) {
        designed_ = size;
        if (Hwnd() == nullptr || IsZoomed(Hwnd()) || IsIconic(Hwnd())) return;
        ResizeToDesigned();
    }

    void SetIcons(HICON big, HICON small) {
        SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
        for (HICON& icon : icons_) {
            if (icon != nullptr) DestroyIcon(icon);
        }
        icons_[0] = big;
        icons_[1] = small;
    }

    // Centred on its screen's work area the first time it is shown, whatever shows it.
    void Show(int command) {
        if (Hwnd() == nullptr) return;
        if (!placed_) {
            placed_ = true;
            CentreOnScreen();
            // Centred on a screen of another density than the system's, the window takes that one.
            const int screenDpi = detail::ScreenDpiOf(Hwnd());
            if (screenDpi != dpi_) MoveToDpi(screenDpi, nullptr);
        }
        ShowWindow(Hwnd(), command);
        UpdateWindow(Hwnd());
    }

    void RememberFocus(HWND child) override { lastFocus_ = child; }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_GETMINMAXINFO:
            KeepDesignedSizeAtLeast(*reinterpret_cast<MINMAXINFO*>(lParam));
            return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) detail::ChildrenFollow(Hwnd());
            return 0;
        case WM_CLOSE:
            CloseUnlessRefused();
            return 0;
        case WM_DPICHANGED:
            MoveToDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_QUERYENDSESSION:
            return TRUE;  // a logoff or shutdown is never held up: it ends the program as a close does
        case WM_ENDSESSION:
            // The session ends: the window closes as by its close box, so that a run under way is
            // cancelled through its ordinary path.
            if (wParam) SendMessageW(Hwnd(), WM_CLOSE, 0, 0);
            return 0;
        case WM_ACTIVATE:
            // Windows gives an activated window the focus itself; the child that had it gets it back.
            if (LOWORD(wParam) == WA_INACTIVE) NoteFocus();
            break;
        case WM_SETFOCUS:
            RestoreFocus();
            return 0;
        default:
            break;
        }
        LRESULT result = 0;
        if (detail::AnswerWhiteBackground(Hwnd(), message, wParam, result)) return result;
        return DefaultProc(message, wParam, lParam);
    }

private:
    // The window is never dragged smaller than its designed size.
    void KeepDesignedSizeAtLeast(MINMAXINFO& info) const {
        const SIZE outer = OuterSize();
        info.ptMinTrackSize = {outer.cx, outer.cy};
    }

    // A close asks the owner first, which may refuse it.
    void CloseUnlessRefused() {
        if (owner_.OnCloseQuery && !owner_.OnCloseQuery()) return;
        ShowWindow(Hwnd(), SW_HIDE);
        detail::FormClosed(Hwnd());
    }

    SIZE DesignedClient() const { return {MulDiv(designed_.cx, dpi_, 96), MulDiv(designed_.cy, dpi_, 96)}; }

    // The window's size for the designed client area: its frame as it is now around that, or, for
    // a window not yet sized, the frame Windows computes for the density.
    SIZE OuterSize() const {
        const SIZE client = DesignedClient();
        RECT outer{};
        RECT inner{};
        GetWindowRect(Hwnd(), &outer);
        GetClientRect(Hwnd(), &inner);
        if (IsIconic(Hwnd()) || inner.right <= 0 || inner.bottom <= 0)
            return detail::OuterSizeAt(client, kStyle, kExStyle, dpi_);
        return {client.cx + (outer.right - outer.left) - inner.right,
                client.cy + (outer.bottom - outer.top) - inner.bottom};
    }

    // Sized so that the client area is the designed one, wherever the window stands; a second pass
    // corrects a first guess made from a frame that was not there yet (or, under a system that
    // does not scale frames per screen, from a frame scaled for nothing).
    void ResizeToDesigned() {
        for (int pass = 0; pass < 2; ++pass) {
            RECT inner{};
            GetClientRect(Hwnd(), &inner);
            const SIZE client = DesignedClient();
            if (inner.right == client.cx && inner.bottom == client.cy) return;
            const SIZE outer = OuterSize();
            SetWindowPos(Hwnd(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

    // On a screen of another density: every control placed and drawn anew at `dpi`, and the
    // window moved to `suggested` (what Windows proposes, keeping the window under the pointer
    // that dragged it) or left where it is, at the designed client size for that density.
    void MoveToDpi(int dpi, const RECT* suggested) {
        if (dpi <= 0) return;
        dpi_ = dpi;
        detail::RelayoutAtDpi(Hwnd());
        if (suggested != nullptr)
            SetWindowPos(Hwnd(), nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        if (!IsZoomed(Hwnd()) && !IsIconic(Hwnd())) ResizeToDesigned();
        // Docked controls follow the client area even when its size in pixels did not change.
        detail::ChildrenFollow(Hwnd());
        RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }

    void CentreOnScreen() {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (!GetMonitorInfoW(MonitorFromWindow(Hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
        const RECT& area = monitor.rcWork;
        RECT bounds{};
        GetWindowRect(Hwnd(), &bounds);
        const int width = bounds.right - bounds.left;
        const int height = bounds.bottom - bounds.top;
        SetWindowPos(Hwnd(), nullptr, area.left + (area.right - area.left - width) / 2,
                     area.top + (area.bottom - area.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void NoteFocus() {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(Hwnd(), focus)) lastFocus_ = focus;
    }

    // Back to the child that had the focus; the first time, to the first control that Tab
    // reaches, as a newly shown window gives its first field the focus.
    void RestoreFocus() {
        const HWND child = lastFocus_;
        if (child != nullptr && IsWindow(child) && IsChild(Hwnd(), child) && IsWindowVisible(child) &&
            IsWindowEnabled(child)) {
            SetFocus(child);
            return;
        }
        lastFocus_ = nullptr;
        const HWND before = GetFocus();
        detail::MoveFocus(Hwnd(), detail::TabDirection::kForward);
        if (GetFocus() != before) NoteFocus();
    }

    Form& owner_;
    SIZE designed_{640, 480};
    int dpi_ = detail::SystemDpi();
    bool placed_ = false;
    HWND lastFocus_ = nullptr;
    HICON icons_[2] = {nullptr, nullptr};
};

Form::Form(const std::string& objectName) : view_(new View(*this, objectName)) {}

void Form::SetCaption(const std::string& utf8) { SetWindowTextW(view_->Hwnd(), detail::Widen(utf8).c_str()); }

std::string Form::Caption() const { return detail::Narrow(detail::WindowText(view_->Hwnd())); }

void Form::SetClientSize(int width, int height) { view_->SetClientSize({width, height}); }

int Form::ClientWidth() const {
    RECT client{};
    GetClientRect(view_->Hwnd(), &client);
    return detail::FromDevice(view_->Hwnd(), client.right);
}

int Form::ClientHeight() const {
    RECT client{};
    GetClientRect(view_->Hwnd(), &client);
    return detail::FromDevice(view_->Hwnd(), client.bottom);
}

// The title bar shows the small icon and Alt+Tab the large one, each drawn from the image at its
// own size.
void Form::SetIcon(const std::string& path) {
    const std::optional<detail::Bitmap> image = detail::LoadImageAt(path);
    if (!image) return;
    const auto iconOf = [&](int side) { return detail::ToIcon(detail::Scaled(*image, side, side)); };
    view_->SetIcons(iconOf(GetSystemMetrics(SM_CXICON)), iconOf(GetSystemMetrics(SM_CXSMICON)));
}

// Each control after the one before it; the others keep their places in creation order.
void Form::SetTabOrder(std::initializer_list<const Control*> controls) {
    std::vector<detail::Peer*>& chain = detail::TabChain();
    const detail::Peer* previous = nullptr;
    for (const Control* control : controls) {
        detail::Peer* peer = &detail::Peer::Of(*control);
        if (previous != nullptr) {
            chain.erase(std::find(chain.begin(), chain.end(), peer));
            chain.insert(std::find(chain.begin(), chain.end(), previous) + 1, peer);
        }
        previous = peer;
    }
}

void Form::Show() { view_->Show(SW_SHOW); }

void Form::ShowMaximized() { view_->Show(SW_SHOWMAXIMIZED); }

void Form::ShowNormal() { view_->Show(SW_SHOWNORMAL); }

bool Form::IsMaximized() const { return view_->Hwnd() != nullptr && IsZoomed(view_->Hwnd()); }

// Synchronous, as a click on the close box is: OnCloseQuery has answered when this returns.
void Form::Close() {
    if (view_->Hwnd() != nullptr) SendMessageW(view_->Hwnd(), WM_CLOSE, 0, 0);
}

}  // namespace platform::ui

#include "platform/ui/label.h"
#include "platform/ui/label_view.h"
#include "platform/ui/mnemonic.h"
#include "platform/ui/win32/win32_widget.h"

#include <algorithm>

namespace platform::ui {
namespace {

// DrawText's own markers: "&x" underlines x, "&&" draws one ampersand. The text is escaped whole
// and one marker put back where the mnemonic is, so that DrawText underlines that character only.
std::wstring ForDrawText(const std::u16string& shown, std::ptrdiff_t underlineAt) {
    std::wstring out;
    out.reserve(shown.size() + 2);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (static_cast<std::ptrdiff_t>(i) == underlineAt) out += L'&';
        if (shown[i] == u'&') out += L'&';
        out += static_cast<wchar_t>(shown[i]);
    }
    return out;
}

constexpr UINT kTextFormat = DT_SINGLELINE | DT_LEFT | DT_TOP;

bool Held(int key) { return (GetKeyState(key) & 0x8000) != 0; }

detail::LabelKeyPress KeyPressOf(WPARAM key, LPARAM lParam) {
    detail::LabelKeyPress press;
    if (key == VK_RETURN) press.key = detail::LabelKey::Enter;
    if (key == VK_SPACE) press.key = detail::LabelKey::Space;
    press.modified = Held(VK_SHIFT) || Held(VK_CONTROL) || Held(VK_MENU);
    press.repeated = (lParam & (1 << 30)) != 0;
    return press;
}

class LabelWindow : public detail::PaintedPeer, public detail::LabelView {
public:
    LabelWindow(Label& owner, Widget* parent, const std::string& objectName)
        : PaintedPeer(owner, objectName), LabelView(owner) {
        CreatePainted(parent);
        FontChanged();
    }

    void TextChanged() override { UpdateShown(); }

    void LinkChanged() override {
        if (Hwnd() != nullptr) {
            const LONG style = GetWindowLongW(Hwnd(), GWL_STYLE);
            SetWindowLongW(Hwnd(), GWL_STYLE, link ? style | WS_TABSTOP : style & ~WS_TABSTOP);
        }
        Repaint();
    }

    bool TakesTabFocus() const override { return link; }

    void Repaint() override { PaintedPeer::Repaint(); }

    void FontChanged() override {
        font_ = detail::FontOf(look.charHeight, look.cellHeight, look.bold, look.underline);
        Fit();
        Repaint();
    }

    // The designed record keeps in step, so that a later relayout does not restore an old size.
    void Fit() override {
        if (Hwnd() == nullptr) return;
        const HDC screen = GetDC(Hwnd());
        const HGDIOBJ old = SelectObject(screen, font_);
        TEXTMETRICW metrics{};
        GetTextMetricsW(screen, &metrics);
        RECT extent{0, 0, 0, 0};
        if (!drawn_.empty()) DrawTextW(screen, drawn_.c_str(), static_cast<int>(drawn_.size()), &extent, kTextFormat | DT_CALCRECT);
        SelectObject(screen, old);
        ReleaseDC(Hwnd(), screen);

        const RECT device = detail::DeviceBoundsOf(Hwnd());
        SetWindowPos(Hwnd(), nullptr, 0, 0, extent.right, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const int left = hasDesigned ? designed.left : detail::FromDevice(device.left);
        const int top = hasDesigned ? designed.top : detail::FromDevice(device.top);
        designed = {left, top, left + detail::FromDevice(extent.right), top + detail::FromDevice(metrics.tmHeight)};
        hasDesigned = true;
    }

protected:
    bool Opaque() const override { return !look.transparent; }

    void Draw(HDC dc, SIZE size) override {
        const RECT all{0, 0, size.cx, size.cy};
        if (!look.transparent) FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const HGDIOBJ old = SelectObject(dc, font_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(look.color.r, look.color.g, look.color.b));
        RECT area = all;
        DrawTextW(dc, drawn_.c_str(), static_cast<int>(drawn_.size()), &area, kTextFormat);
        SelectObject(dc, old);
        // Only while focused, so that an unfocused link looks as it always has.
        if (link && GetFocus() == Hwnd()) DrawFocusRect(dc, &all);
    }

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            Repaint();
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Captured, so that the release is seen wherever it happens.
            pressed_ = true;
            SetCapture(Hwnd());
            return 0;
        case WM_LBUTTONUP:
            return Released(lParam);
        case WM_CAPTURECHANGED:
            pressed_ = false;
            return 0;
        case WM_MOUSEMOVE:
            return Moved();
        case WM_MOUSELEAVE:
            tracking_ = false;
            MouseLeft();
            return 0;
        case WM_KEYDOWN:
            if (KeyPressed(KeyPressOf(wParam, lParam))) return 0;
            break;
        case WM_CHAR:
            if (link && (wParam == L'\r' || wParam == L' ')) return 0;
            break;
        default:
            break;
        }
        return PaintedPeer::OnMessage(message, wParam, lParam);
    }

private:
    // A click is a press and release of the left button, both over the label.
    LRESULT Released(LPARAM lParam) {
        const bool wasPressed = pressed_;
        pressed_ = false;
        if (GetCapture() == Hwnd()) ReleaseCapture();
        RECT client{};
        GetClientRect(Hwnd(), &client);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (wasPressed && PtInRect(&client, at)) Clicked();
        return 0;
    }

    // Windows reports the pointer leaving only to a window that asked, once per entry.
    LRESULT Moved() {
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Hwnd(), 0};
            tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        MouseMoved();
        return 0;
    }

    // The text as drawn, worked out once per change of the text.
    void UpdateShown() {
        const std::wstring wide = detail::Widen(text);
        const std::u16string utf16(wide.begin(), wide.end());
        if (showAccelChar) {
            const detail::MnemonicText parsed = detail::ParseMnemonic(utf16);
            drawn_ = ForDrawText(parsed.shown, parsed.underlineAt);
            shown_ = std::wstring(parsed.shown.begin(), parsed.shown.end());
        } else {
            drawn_ = ForDrawText(utf16, -1);
            shown_ = wide;
        }
        // Screen readers read a window's text (a name given to the label is annotated apart).
        if (Hwnd() != nullptr) SetWindowTextW(Hwnd(), shown_.c_str());
        Fit();
        Repaint();
    }

    HFONT font_ = nullptr;
    std::wstring drawn_;  // with DrawText's markers
    std::wstring shown_;  // without them
    bool pressed_ = false;
    bool tracking_ = false;
};

}  // namespace

namespace detail {

// The window registers itself with the label, which deletes it.
LabelView* NewLabelView(Label& owner, Widget* parent, const std::string& objectName) {
    return new LabelWindow(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui

#include "platform/ui/label.h"

#include "platform/ui/mnemonic.h"
#include "platform/ui/windows/win32_widget.h"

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

bool ActivationKey(WPARAM key) { return key == VK_RETURN || key == VK_SPACE; }

bool NoModifiers() {
    return (GetKeyState(VK_SHIFT) & 0x8000) == 0 && (GetKeyState(VK_CONTROL) & 0x8000) == 0 &&
           (GetKeyState(VK_MENU) & 0x8000) == 0;
}

}  // namespace

class Label::View : public detail::PaintedPeer {
public:
    View(Label& owner, Widget* parent, const std::string& objectName) : PaintedPeer(owner, objectName), owner_(owner) {
        CreatePainted(parent);
        UpdateFont();
    }

    void SetText(const std::string& utf8) {
        text = utf8;
        UpdateShown();
    }

    void SetShowAccelChar(bool show) {
        showAccelChar_ = show;
        UpdateShown();
    }

    void SetLink(bool link) {
        link_ = link;
        if (Hwnd() != nullptr) {
            const LONG style = GetWindowLongW(Hwnd(), GWL_STYLE);
            SetWindowLongW(Hwnd(), GWL_STYLE, link ? style | WS_TABSTOP : style & ~WS_TABSTOP);
        }
        Repaint();
    }
    bool IsLink() const { return link_; }

    bool TakesTabFocus() const override { return link_; }

    void UpdateFont() {
        font_ = detail::FontOf(charHeight, cellHeight, bold, underline);
        AutoSize();
        Repaint();
    }

    // As wide as the text and one cell high; the designed record keeps in step, so that a later
    // relayout does not restore an old size.
    void AutoSize() {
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

    std::string text;
    bool bold = false;
    bool underline = false;
    int charHeight = 11;
    int cellHeight = 0;  // when set, takes precedence over charHeight
    Rgb color;
    bool transparent = false;

protected:
    bool Opaque() const override { return !transparent; }

    void Draw(HDC dc, SIZE size) override {
        const RECT all{0, 0, size.cx, size.cy};
        if (!transparent) FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const HGDIOBJ old = SelectObject(dc, font_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(color.r, color.g, color.b));
        RECT area = all;
        DrawTextW(dc, drawn_.c_str(), static_cast<int>(drawn_.size()), &area, kTextFormat);
        SelectObject(dc, old);
        // Only while focused, so that an unfocused link looks as it always has.
        if (link_ && GetFocus() == Hwnd()) DrawFocusRect(dc, &all);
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
            if (owner_.OnMouseLeave) owner_.OnMouseLeave(owner_);
            return 0;
        case WM_KEYDOWN: {
            const bool repeated = (lParam & (1 << 30)) != 0;
            if (!link_ || !ActivationKey(wParam) || !NoModifiers()) break;
            if (!repeated) Activate();
            return 0;
        }
        case WM_CHAR:
            if (link_ && (wParam == L'\r' || wParam == L' ')) return 0;
            break;
        default:
            break;
        }
        return PaintedPeer::OnMessage(message, wParam, lParam);
    }

private:
    // Runs OnClick, as a click on the label does.
    void Activate() {
        if (owner_.OnClick) owner_.OnClick(owner_);
    }

    // A click is a press and release of the left button, both over the label.
    LRESULT Released(LPARAM lParam) {
        const bool wasPressed = pressed_;
        pressed_ = false;
        if (GetCapture() == Hwnd()) ReleaseCapture();
        RECT client{};
        GetClientRect(Hwnd(), &client);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (wasPressed && PtInRect(&client, at)) Activate();
        return 0;
    }

    // Windows reports the pointer leaving only to a window that asked, once per entry.
    LRESULT Moved() {
        if (!tracking_) {
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Hwnd(), 0};
            tracking_ = TrackMouseEvent(&track) != FALSE;
        }
        if (owner_.OnMouseMove) owner_.OnMouseMove(owner_);
        return 0;
    }

    // The text as drawn, worked out once per change of the text.
    void UpdateShown() {
        const std::wstring wide = detail::Widen(text);
        const std::u16string utf16(wide.begin(), wide.end());
        if (showAccelChar_) {
            const detail::MnemonicText parsed = detail::ParseMnemonic(utf16);
            drawn_ = ForDrawText(parsed.shown, parsed.underlineAt);
            shown_ = std::wstring(parsed.shown.begin(), parsed.shown.end());
        } else {
            drawn_ = ForDrawText(utf16, -1);
            shown_ = wide;
        }
        // Screen readers read a window's text (a name given to the label is annotated apart).
        if (Hwnd() != nullptr) SetWindowTextW(Hwnd(), shown_.c_str());
        AutoSize();
        Repaint();
    }

    Label& owner_;
    HFONT font_ = nullptr;
    std::wstring drawn_;  // with DrawText's markers
    std::wstring shown_;  // without them
    bool showAccelChar_ = true;
    bool pressed_ = false;
    bool tracking_ = false;
    bool link_ = false;
};

Label::Label(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

void Label::SetText(const std::string& utf8) { view_->SetText(utf8); }

std::string Label::Text() const { return view_->text; }

void Label::SetBold(bool bold) {
    view_->bold = bold;
    view_->UpdateFont();
}

bool Label::Bold() const { return view_->bold; }

void Label::SetCharHeight(int pixels) {
    view_->charHeight = std::max(1, pixels);
    view_->cellHeight = 0;
    view_->UpdateFont();
}

void Label::SetCellHeight(int pixels) {
    view_->cellHeight = std::max(1, pixels);
    view_->UpdateFont();
}

void Label::SetUnderline(bool underline) {
    view_->underline = underline;
    view_->UpdateFont();
}

void Label::SetColor(int r, int g, int b) {
    const Rgb color{std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255)};
    if (color == view_->color) return;
    view_->color = color;
    InvalidateRect(view_->Hwnd(), nullptr, FALSE);
}

Rgb Label::Color() const { return view_->color; }

void Label::SetTransparent(bool transparent) {
    view_->transparent = transparent;
    InvalidateRect(view_->Hwnd(), nullptr, FALSE);
}

void Label::SetShowAccelChar(bool show) { view_->SetShowAccelChar(show); }

void Label::SetLink(bool link) { view_->SetLink(link); }

bool Label::IsLink() const { return view_->IsLink(); }

void Label::SetBounds(int left, int top, int width, int height) {
    Control::SetBounds(left, top, width, height);
    view_->AutoSize();
}

}  // namespace platform::ui

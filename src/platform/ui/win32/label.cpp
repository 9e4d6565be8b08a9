#include "platform/ui/label.h"
#include "platform/ui/label_view.h"
#include "platform/ui/win32/win32_widget.h"

#include <algorithm>
#include <vector>

namespace platform::ui {
namespace {

// The text laid out once per change of its text or font: each character's advance, measured on a
// memory DC as the one it is drawn on. Drawing places every character at its measured advance
// (ExtTextOut's dx) instead of letting the system place the glyphs again: a font whose small sizes
// are drawn from hinted or embedded bitmaps that advance differently from its outlines (Wine's
// Tahoma below 17 pixels) would otherwise come out longer than its measure, cut off at the
// label's edge, or shorter, with its underline running on past the text.
struct TextLayout {
    std::vector<INT> advances;
    int width = 0;
    int height = 0;
    int underlineTop = 0;  // the mnemonic's underline, from the top of the line
    int underlineThickness = 1;
};

TextLayout LayOut(HFONT font, const std::wstring& text) {
    TextLayout layout;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    layout.height = metrics.tmHeight;
    layout.underlineTop = metrics.tmAscent + 1;
    OUTLINETEXTMETRICW outline{};
    outline.otmSize = sizeof outline;
    if (GetOutlineTextMetricsW(dc, sizeof outline, &outline) != 0) {
        layout.underlineTop = metrics.tmAscent - outline.otmsUnderscorePosition;
        layout.underlineThickness = std::max(1, static_cast<int>(outline.otmsUnderscoreSize));
    }
    const int count = static_cast<int>(text.size());
    std::vector<INT> ends(text.size());
    SIZE size{};
    if (count > 0 && GetTextExtentExPointW(dc, text.c_str(), count, 0, nullptr, ends.data(), &size)) {
        layout.advances.resize(text.size());
        for (std::size_t i = 0; i < ends.size(); ++i) layout.advances[i] = ends[i] - (i > 0 ? ends[i - 1] : 0);
        layout.width = ends.back();
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return layout;
}

constexpr UINT kNoOptions = 0;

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
        tip_ = detail::NewToolTip(Hwnd());
    }
    ~LabelWindow() override {
        if (tip_ != nullptr) DestroyWindow(tip_);
    }
    LabelWindow(const LabelWindow&) = delete;
    LabelWindow& operator=(const LabelWindow&) = delete;

    // Laid out once per change of what is drawn.
    void ShownChanged() override {
        shown_.assign(shown.shown.begin(), shown.shown.end());
        layout_ = LayOut(font_, shown_);
        // Screen readers read a window's text (a name given to the label is annotated apart).
        if (Hwnd() != nullptr) SetWindowTextW(Hwnd(), shown_.c_str());
        Fit();
        Repaint();
    }

    void LinkChanged() override {
        if (Hwnd() != nullptr) {
            const LONG style = GetWindowLongW(Hwnd(), GWL_STYLE);
            SetWindowLongW(Hwnd(), GWL_STYLE, link ? style | WS_TABSTOP : style & ~WS_TABSTOP);
        }
        Repaint();
    }

    bool TakesTabFocus() const override { return link; }

    // The font at the new density, and the label fitted to its text in it.
    void DpiChanged() override { FontChanged(); }

    void Repaint() override { PaintedPeer::Repaint(); }

    void FontChanged() override {
        font_ = detail::FontOf(detail::DpiOf(Hwnd()), look.charHeight, look.cellHeight, look.bold, look.underline);
        layout_ = LayOut(font_, shown_);
        Fit();
        Repaint();
    }

    // The designed record keeps in step, so that a later relayout does not restore an old size.
    void Fit() override {
        if (Hwnd() == nullptr) return;
        const RECT device = detail::DeviceBoundsOf(Hwnd());
        SetWindowPos(Hwnd(), nullptr, 0, 0, layout_.width, layout_.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        const int left = hasDesigned ? designed.left : detail::FromDevice(Hwnd(), device.left);
        const int top = hasDesigned ? designed.top : detail::FromDevice(Hwnd(), device.top);
        designed = {left, top, left + detail::FromDevice(Hwnd(), layout_.width),
                    top + detail::FromDevice(Hwnd(), layout_.height)};
        hasDesigned = true;
        placed = designed;
        placedDevice = detail::DeviceBoundsOf(Hwnd());
        hasPlaced = true;
    }

    bool WhollyInParent() const override {
        RECT parent{};
        if (Hwnd() == nullptr || !GetClientRect(GetParent(Hwnd()), &parent)) return true;
        const RECT bounds = detail::DeviceBoundsOf(Hwnd());
        return bounds.left >= parent.left && bounds.top >= parent.top && bounds.right <= parent.right &&
               bounds.bottom <= parent.bottom;
    }

protected:
    bool Opaque() const override { return !look.transparent; }

    void Draw(HDC dc, SIZE size) override {
        const RECT all{0, 0, size.cx, size.cy};
        if (!look.transparent) FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        const HGDIOBJ old = SelectObject(dc, font_);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, detail::ColorRefOf(look.color));
        if (!layout_.advances.empty())
            ExtTextOutW(dc, 0, 0, kNoOptions, nullptr, shown_.c_str(), static_cast<UINT>(shown_.size()),
                        layout_.advances.data());
        SelectObject(dc, old);
        DrawMnemonicUnderline(dc);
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
            ButtonPressed();
            SetCapture(Hwnd());
            return 0;
        case WM_LBUTTONUP:
            return Released(lParam);
        case WM_CAPTURECHANGED:
            PressLost();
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
        case WM_NOTIFY:
            // A label cut off at its parent's edge shows its whole text; one wholly in view, none.
            if (detail::AnswerToolTip(lParam, static_cast<const Label&>(Owner()).ToolTip(), tipText_)) return 0;
            break;
        default:
            break;
        }
        return PaintedPeer::OnMessage(message, wParam, lParam);
    }

private:
    // The mouse is let go of before the click is answered (releasing it reports the capture
    // lost, which is why the release is reported first).
    LRESULT Released(LPARAM lParam) {
        RECT client{};
        GetClientRect(Hwnd(), &client);
        const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const bool click = ButtonReleased(PtInRect(&client, at) != FALSE);
        if (GetCapture() == Hwnd()) ReleaseCapture();
        if (click) Clicked();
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

    // The mnemonic's character underlined in the text's colour, from where it starts to where the
    // next one does.
    void DrawMnemonicUnderline(HDC dc) const {
        if (shown.underlineAt < 0) return;
        const auto at = static_cast<std::size_t>(shown.underlineAt);
        const auto end = at + static_cast<std::size_t>(shown.underlineLength);
        if (end > layout_.advances.size()) return;
        int left = 0;
        for (std::size_t i = 0; i < at; ++i) left += layout_.advances[i];
        int right = left;
        for (std::size_t i = at; i < end; ++i) right += layout_.advances[i];
        const RECT line{left, layout_.underlineTop, right, layout_.underlineTop + layout_.underlineThickness};
        const HBRUSH brush = CreateSolidBrush(detail::ColorRefOf(look.color));
        FillRect(dc, &line, brush);
        DeleteObject(brush);
    }

    HFONT font_ = nullptr;
    std::wstring shown_;  // what is drawn, as Windows draws it
    TextLayout layout_;
    bool tracking_ = false;
    HWND tip_ = nullptr;
    std::wstring tipText_;  // the tooltip's text while it shows
};

}  // namespace

namespace detail {

// The window registers itself with the label, which deletes it.
LabelView* NewLabelView(Label& owner, Widget* parent, const std::string& objectName) {
    return new LabelWindow(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui

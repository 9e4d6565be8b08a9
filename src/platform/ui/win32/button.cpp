#include "platform/ui/button.h"

#include "platform/ui/mnemonic.h"
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

// The virtual key that types `character` on this keyboard: letters and digits are their own
// codes, anything else is looked up.
UINT KeyOf(char16_t character) {
    if (character >= u'a' && character <= u'z') return character - u'a' + 'A';
    if ((character >= u'A' && character <= u'Z') || (character >= u'0' && character <= u'9')) return character;
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(character));
    return scan == -1 ? 0 : LOBYTE(scan);
}

// Never BS_DEFPUSHBUTTON: the button is never the window's default and never looks like one.
class ButtonView : public detail::Peer {
public:
    ButtonView(Button& owner, Widget* parent, const std::string& objectName) : Peer(owner, objectName), owner_(owner) {
        CreateSystemWindow(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, 0, parent);
    }

    bool TakesTabFocus() const override { return true; }

    void SetCaption(const std::string& utf8) {
        const std::wstring caption = detail::Widen(utf8);
        SetWindowTextW(Hwnd(), caption.c_str());
        const detail::MnemonicText parsed = detail::ParseMnemonic(std::u16string(caption.begin(), caption.end()));
        mnemonicKey_ = parsed.underlineAt < 0 ? 0 : KeyOf(parsed.shown[static_cast<std::size_t>(parsed.underlineAt)]);
    }

    bool PressMnemonic(UINT virtualKey) override {
        if (mnemonicKey_ == 0 || virtualKey != mnemonicKey_ || !IsWindowVisible(Hwnd()) || !IsWindowEnabled(Hwnd()))
            return false;
        Click();
        return true;
    }

    bool Reflected(UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
        // A disabled button takes no click, even one the program simulates (BM_CLICK).
        if (IsWindowEnabled(Hwnd())) Click();
        result = 0;
        return true;
    }

protected:
    // Space presses a focused button in the BUTTON class itself; Enter does here too.
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN && wParam == VK_RETURN) {
            if ((lParam & (1 << 30)) == 0) Click();
            return 0;
        }
        if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) return 0;
        return DefaultProc(message, wParam, lParam);
    }

private:
    void Click() {
        if (owner_.OnClick) owner_.OnClick(owner_);
    }

    Button& owner_;
    UINT mnemonicKey_ = 0;
};

ButtonView& ViewOf(const Button& button) { return static_cast<ButtonView&>(detail::Peer::Of(button)); }

}  // namespace

// The view registers itself with the button, which deletes it.
Button::Button(Widget* parent, const std::string& objectName) { new ButtonView(*this, parent, objectName); }

void Button::SetCaption(const std::string& utf8) { ViewOf(*this).SetCaption(utf8); }

std::string Button::Caption() const { return detail::Narrow(detail::WindowText(detail::HwndOf(*this))); }

}  // namespace platform::ui

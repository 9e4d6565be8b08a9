#include "platform/ui/edit.h"

#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

class EditView : public detail::Peer {
public:
    EditView(Edit& owner, Widget* parent, const std::string& objectName) : Peer(owner, objectName), owner_(owner) {
        CreateSystemWindow(L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, parent);
    }

    bool TakesTabFocus() const override { return true; }
    // Arriving from the keyboard, the whole text is selected, so that typing or pasting replaces
    // it; a click places the cursor, as the EDIT class itself does.
    void FocusedFromKeyboard() override { SendMessageW(Hwnd(), EM_SETSEL, 0, -1); }

protected:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Enter and keypad Enter (the same key code, extended) answer OnReturn; the character
        // they make is dropped, as a single-line EDIT would beep at it.
        if (message == WM_KEYDOWN && wParam == VK_RETURN) {
            if (owner_.OnReturn) owner_.OnReturn(owner_);
            return 0;
        }
        if (message == WM_CHAR && (wParam == L'\r' || wParam == L'\n')) return 0;
        return DefaultProc(message, wParam, lParam);
    }

private:
    Edit& owner_;
};

}  // namespace

// The view registers itself with the box, which deletes it.
Edit::Edit(Widget* parent, const std::string& objectName) { new EditView(*this, parent, objectName); }

void Edit::SetText(const std::string& utf8) { SetWindowTextW(detail::HwndOf(*this), detail::Widen(utf8).c_str()); }

std::string Edit::Text() const { return detail::Narrow(detail::WindowText(detail::HwndOf(*this))); }

void Edit::SelectAll() { SendMessageW(detail::HwndOf(*this), EM_SETSEL, 0, -1); }

std::string Edit::SelectedText() const {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(detail::HwndOf(*this), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const std::wstring text = detail::WindowText(detail::HwndOf(*this));
    if (start >= end || start >= text.size()) return {};
    return detail::Narrow(std::wstring_view(text).substr(start, end - start));
}

}  // namespace platform::ui

// Tooltips that show a control's text in full where the control shows only part of it.
#include "platform/ui/win32/win32_widget.h"

#include <commctrl.h>

namespace platform::ui::detail {

// The tooltip relays the control's mouse messages itself (TTF_SUBCLASS). Its text is asked for
// when it shows, since what is cut off changes with the pointer, the scrolling and the layout.
HWND NewToolTip(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    const HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                     CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
    if (tip == nullptr) return nullptr;
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd;
    tool.uId = reinterpret_cast<UINT_PTR>(hwnd);
    tool.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A long line is shown on one line, as wide as the screen allows.
    SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
    return tip;
}

bool AnswerToolTip(LPARAM lParam, const std::string& text, std::wstring& storage) {
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(lParam);
    if (info == nullptr || info->hdr.code != TTN_GETDISPINFOW) return false;
    storage = Widen(text);
    info->lpszText = storage.data();
    info->hinst = nullptr;
    return true;
}

}  // namespace platform::ui::detail

// Text crossing between the shell's UTF-8 and the UTF-16 that Windows draws.
#include "platform/ui/toolkit_text.h"
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui::detail {

// The first call measures and the second converts. The size is passed explicitly, so the view
// needs no terminator and none is counted. Empty text returns early because the API treats a size
// of 0 as an error. Malformed bytes become U+FFFD instead of failing the call.
std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), length);
    return out;
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

// Well-formed text comes back unchanged; malformed bytes come back as U+FFFD, just as a control
// would show them.
std::string ToolkitText(std::string_view utf8) { return Narrow(Widen(utf8)); }

std::wstring WindowText(HWND hwnd) {
    if (hwnd == nullptr) return {};
    const int length = GetWindowTextLengthW(hwnd);
    // One more for the terminator GetWindowTextW writes; the resize then cuts the string to the
    // characters really copied.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(copied > 0 ? copied : 0));
    return text;
}

}  // namespace platform::ui::detail

/*
 * Turns the program's byte strings into the system's UTF-16 strings and back through the shared
 * decoder, and words a system error code by sending the system's own message through the same
 * conversion.
 */
#include "platform/text/win32/wide.h"

#include "platform/text/decode.h"

#include <windows.h>

namespace platform {

// wchar_t is a UTF-16 code unit on Windows, so the strings convert unit for unit.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring WideFromBytes(std::string_view bytes) {
    const std::u16string text = DecodeToUtf16(bytes);
    return std::wstring(text.begin(), text.end());
}

std::string Utf8FromWide(std::wstring_view text) {
    return EncodeUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string SystemReason(unsigned long code) {
    wchar_t* message = nullptr;
    // The system allocates the text itself and writes its address through this argument, hence the
    // cast; with inserts ignored, markers such as %1 stay as they are.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    if (length == 0) return "system error " + std::to_string(code);
    std::wstring_view text(message, length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.remove_suffix(1);
    // Copied before LocalFree, since `text` only views the system's buffer.
    std::string reason = Utf8FromWide(text);
    ::LocalFree(message);
    return reason;
}

}  // namespace platform

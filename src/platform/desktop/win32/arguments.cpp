/*
 * Turns the wide command line into UTF-8 arguments, and connects missing output streams to the
 * console of the parent process.
 */
#include "platform/desktop/arguments.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

namespace platform {
namespace {

std::string Utf8(const wchar_t* text) {
    // The size counts the terminating null: "abc" gives 4, and 3 bytes are kept; 0 means the
    // conversion failed.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string out(static_cast<std::size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

bool Connected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

}  // namespace

// `argv` holds the arguments in the ANSI code page, which cannot carry every character; the wide
// command line can.
std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Element 0 is the program's name; a failed split leaves `wide` null and the list empty.
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

void UseParentConsole() {
    const bool out = Connected(STD_OUTPUT_HANDLE);
    const bool err = Connected(STD_ERROR_HANDLE);
    if ((out && err) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    // Only an unconnected stream is reopened, so one redirected to a file stays there.
    if (!out) std::freopen("CONOUT$", "w", stdout);
    if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace platform

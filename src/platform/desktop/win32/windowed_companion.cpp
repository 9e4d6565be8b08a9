// The console companion (ota-downloader.com) leaves the window to the windowed program beside it
// (ota-downloader.exe): a console program that showed the window itself would hold the console
// until the window closed.
#include "platform/desktop/console_text.h"

#include <windows.h>

#include <vector>

namespace platform {
namespace {

std::string Utf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::string SystemReason(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason = length > 0 ? std::wstring(text, length) : L"error " + std::to_wstring(code);
    ::LocalFree(text);
    while (!reason.empty() && (reason.back() == L'\n' || reason.back() == L'\r' || reason.back() == L' '))
        reason.pop_back();
    return Utf8(reason);
}

// The arguments part of a command line, as typed, from the blank after the program's name: the
// program's name ends at its closing quote, or unquoted at the first blank.
std::wstring ArgumentsPart(const std::wstring& line) {
    std::size_t end = 0;
    if (!line.empty() && line[0] == L'"') {
        end = line.find(L'"', 1);
        end = end == std::wstring::npos ? line.size() : end + 1;
    } else {
        end = line.find_first_of(L" \t");
        if (end == std::wstring::npos) end = line.size();
    }
    return line.substr(end);
}

}  // namespace

Result<> StartWindowedCompanion() {
    std::vector<wchar_t> own(32768);
    const DWORD length = ::GetModuleFileNameW(nullptr, own.data(), static_cast<DWORD>(own.size()));
    std::wstring program(own.data(), length);
    const std::size_t dot = program.find_last_of(L'.');
    const std::size_t separator = program.find_last_of(L"\\/");
    if (dot != std::wstring::npos && (separator == std::wstring::npos || dot > separator)) program.resize(dot);
    program += L".exe";
    std::wstring command = L"\"" + program + L"\"" + ArgumentsPart(::GetCommandLineW());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
        return Failure{FailureKind::kCannotStart, Utf8(program), SystemReason(::GetLastError())};
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return {};
}

}  // namespace platform

// The Win32 process calls under platform::files: the id that makes temporary names unique, and
// where the program runs from.
#include "platform/files/file_calls.h"

#include "platform/text/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace platform::file_calls {
namespace {

// The executable's full path as the system reports it, or empty when it cannot.
std::wstring ExecutablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        // A path that does not fit comes back cut short, filling the buffer.
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

// The "\\?\" form of a path, which a program started under a long path may be given, in the
// ordinary form the rest of the program expects.
std::wstring WithoutLongPrefix(std::wstring path) {
    if (path.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
    if (path.starts_with(L"\\\\?\\")) return path.substr(4);
    return path;
}

}  // namespace

std::string ExecutableFolder() {
    std::string path = Utf8FromWide(WithoutLongPrefix(ExecutablePath()));
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

ProcessId CurrentProcessId() { return ::GetCurrentProcessId(); }

}  // namespace platform::file_calls

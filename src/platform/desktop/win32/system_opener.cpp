#include "platform/desktop/system_opener.h"

#include "platform/desktop/win32/shell_target.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

namespace platform::detail {
namespace {

// The shell may hand an address or a folder to a handler that is a COM object, which needs COM on
// the calling thread, in a single-threaded apartment. It is set up on a thread's first launch and
// left in place for the thread's life: the UI thread, which does the launching, lives as long as
// the program. A thread that already chose another apartment keeps it; the shell then copes
// without the handlers that insist on one.
void InitialiseComOnThisThread() {
    static thread_local bool initialised = false;
    if (initialised) return;
    initialised = true;
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
}

}  // namespace

void OpenWithSystem(const std::string& target) {
    const std::wstring file = ShellTargetFor(target);
    if (file.empty()) return;  // not the current folder: there is nothing to open
    InitialiseComOnThisThread();
    // The "open" verb of whatever the user has chosen for addresses and folders; no command line
    // is built, so nothing in the target is read as an argument.
    ::ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace platform::detail

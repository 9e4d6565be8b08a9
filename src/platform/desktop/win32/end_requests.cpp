// End requests as console control events. Windows runs the handler on a thread of its own, so it
// delivers the request itself.
#include "platform/desktop/end_request_hooks.h"

#include <csignal>
#include <windows.h>

namespace platform::end_requests {
namespace {

int SignalNumber(DWORD event) {
    if (event == CTRL_C_EVENT) return SIGINT;
    if (event == CTRL_BREAK_EVENT) return SIGBREAK;
    return SIGTERM;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    Record(SignalNumber(event));
    Deliver();
    // After a close, logoff or shutdown the process ends as soon as this handler returns; waiting
    // here lets the run finish its cancel and the program return from main first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void InstallHooks() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace platform::end_requests

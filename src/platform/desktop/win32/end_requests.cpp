// End requests as console control events. Windows runs the handler on a thread of its own, so it
// may tell the program directly.
#include "platform/desktop/end_requests.h"

#include <atomic>
#include <csignal>
#include <windows.h>

namespace platform {
namespace {

std::atomic<int> firstStatus{0};
std::function<void()>* requestHandler = nullptr;

int SignalNumber(DWORD event) {
    if (event == CTRL_C_EVENT) return SIGINT;
    if (event == CTRL_BREAK_EVENT) return SIGBREAK;
    return SIGTERM;
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    int none = 0;
    firstStatus.compare_exchange_strong(none, 128 + SignalNumber(event));
    (*requestHandler)();
    // After a close, logoff or shutdown the process ends as soon as this handler returns; waiting
    // here lets the run finish its cancel and the program return from main first.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
    return TRUE;
}

}  // namespace

void WatchEndRequests(std::function<void()> onRequest) {
    // Lives as long as the process: the handler may run until the very end.
    requestHandler = new std::function<void()>(std::move(onRequest));
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int EndRequestStatus() { return firstStatus.load(); }

}  // namespace platform

#include "platform/desktop/end_requests.h"

#include "platform/desktop/end_request_hooks.h"

#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::atomic<int> firstSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "written in a signal handler");

// The program's handler; taken away under the lock when the program stops watching, so that a
// late request never reaches a window that is gone.
std::mutex handlerMutex;
std::function<void()> handler;

}  // namespace

namespace end_requests {

void Record(int signal) {
    int none = 0;
    firstSignal.compare_exchange_strong(none, signal);
}

void Deliver() {
    const std::lock_guard lock(handlerMutex);
    if (handler) handler();
}

}  // namespace end_requests

void WatchEndRequests(std::function<void()> onRequest) {
    {
        const std::lock_guard lock(handlerMutex);
        handler = std::move(onRequest);
    }
    static std::once_flag installed;
    std::call_once(installed, end_requests::InstallHooks);
}

void StopWatchingEndRequests() {
    const std::lock_guard lock(handlerMutex);
    handler = nullptr;
}

int EndRequestStatus() {
    const int signal = firstSignal.load();
    return signal == 0 ? 0 : 128 + signal;
}

}  // namespace platform

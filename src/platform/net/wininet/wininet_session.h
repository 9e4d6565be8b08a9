// The process's WinINet sessions, and what WinINet reports back for one request.
//
// The sessions run in WinINet's asynchronous mode: a call that has to wait for the network returns
// at once and finishes on WinINet's own thread, which marks the request's Completion and notifies
// its transfer's monitor. The worker waits on that monitor, which Stop notifies as well, never
// inside WinINet, so that Stop is prompt whatever the network does. (A synchronous call blocked in
// the network is not reliably ended by closing its handle from another thread: Wine's WinINet, for
// one, waits for the server.)
#pragma once

#include <windows.h>
#include <wininet.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/handoff/monitor.h"

namespace platform::wininet {

// The session that sends `agent` as its User-Agent, straight to the server when `direct`, opened on
// first use and kept for the life of the process, so that every transfer can reuse the connections
// the earlier ones left open. nullptr, with GetLastError set, when WinINet cannot open one.
HINTERNET Session(const std::string& agent, bool direct);

// What belongs to one request handle and may be written by WinINet's threads: the result of a call
// that finished in the background, and the places such a call writes to. A call blocked in the
// network may end, and write here, after the worker has closed the handle and moved on, so the
// Completion lives until WinINet reports the handle gone and then deletes itself; it keeps its
// transfer's monitor alive until then.
struct Completion {
    Completion(std::shared_ptr<Monitor> monitor, std::size_t bufferSize);
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;

    // The context value that ties a request handle to this completion.
    DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(this); }

    // WinINet's thread: a call that went on in the background has ended with `outcome`.
    void Finish(const INTERNET_ASYNC_RESULT& outcome);

    const std::shared_ptr<Monitor> monitor;
    bool finished = false;  // under the monitor's lock; cleared by the worker once it has the result
    INTERNET_ASYNC_RESULT result{};
    DWORD available = 0;
    DWORD read = 0;
    std::vector<char> buffer;
};

// The system's words for a WinINet or Windows error code, without the closing full stop.
std::string ErrorText(DWORD code);

}  // namespace platform::wininet

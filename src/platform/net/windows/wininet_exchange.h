// One GET on WinINet and the redirects it leads to, its response checked by the transfer's rules as
// it arrives.
//
// HTTP/1.0 straight to the server. Redirects are followed here rather than by WinINet, so that
// each one is checked like the response it leads to and none leaves http or https. The calls that
// wait for the network finish in the background (see wininet_session.h); the exchange waits for
// them, or for its transfer to stop, with the stall rules looked at on every wake-up.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/net/response_rules.h"
#include "platform/net/url_parts.h"
#include "platform/net/windows/wininet_session.h"

namespace platform::wininet {

class Exchange {
public:
    struct Settings {
        UrlParts address;  // credentials included
        int port = 0;      // stands in for a port the address leaves out; 0: the scheme's
        std::string agent;
        std::chrono::milliseconds connectTimeout{};
        std::chrono::milliseconds socketTimeout{};  // how long WinINet itself waits on the network
        std::chrono::milliseconds pollInterval{};   // how often the stall rules are looked at
    };
    // Takes a piece of the body, once the rules have; false ends the exchange.
    using BodySink = std::function<bool(const char* data, std::size_t size)>;

    // The exchange ends early once `stopped` is raised and `wake` set.
    Exchange(const Settings& settings, ResponseRules& rules, const std::atomic<bool>& stopped, HANDLE wake);
    // Lets go of the request: the connection goes back to WinINet, or is closed.
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Sends the request, follows the redirects and hands the body to `sink`. False when it ended
    // before the body's end: stopped, refused by the sink, or failed with Failure() set.
    bool Run(const BodySink& sink);

    long Status() const { return status_; }
    bool Redirected() const { return redirects_ > 0; }
    // Where the body came from, read back like any address the downloader reports.
    const std::string& ReachedUrl() const { return reachedUrl_; }
    // "Could not download <address>: <reason>", or "".
    const std::string& Failure() const { return failure_; }

private:
    bool Fail(const std::string& reason);
    bool FailWith(DWORD error);
    bool FailByRules();
    bool Open(const UrlParts& at, const std::string& target);
    void Close();
    bool AwaitPending();
    bool TakeHead();
    bool Available(DWORD& bytes);
    bool ReadBody(const BodySink& sink);

    const Settings& settings_;
    ResponseRules& rules_;
    const std::atomic<bool>& stopped_;
    HANDLE wake_;

    HINTERNET connection_ = nullptr;
    HINTERNET request_ = nullptr;
    Completion* completion_ = nullptr;  // the request's; WinINet deletes it with the handle
    long status_ = 0;
    int redirects_ = 0;
    std::string reachedUrl_;
    std::string failure_;
};

}  // namespace platform::wininet

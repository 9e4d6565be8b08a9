// One GET on WinINet and the redirects it leads to, its response checked by the transfer's rules as
// it arrives: what the exchange of a Windows worker runs for each request.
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
#include <memory>
#include <optional>
#include <string>

#include "platform/net/exchange.h"
#include "platform/net/response_rules.h"
#include "platform/net/url_parts.h"
#include "platform/net/wininet/wininet_session.h"

namespace platform::wininet {

class Call {
public:
    using BodySink = platform::Exchange::BodySink;

    // The call ends early once `stopped` is raised and `monitor` notified. WinINet's completions
    // notify the same monitor.
    Call(const ExchangeRequest& request, ResponseRules& rules, const std::atomic<bool>& stopped,
         std::shared_ptr<Monitor> monitor);
    // Lets go of the request: the connection goes back to WinINet, or is closed.
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Sends the request, follows the redirects and hands the body to `sink`. False when it ended
    // before the body's end: stopped, refused by the sink, or failed with Failing() set.
    bool Run(const BodySink& sink);

    long Status() const { return status_; }
    bool Redirected() const { return redirects_ > 0; }
    // Where the body came from, read back like any address the downloader reports.
    const std::string& ReachedUrl() const { return reachedUrl_; }
    // Why the call failed, when it did.
    const std::optional<platform::Failure>& Failing() const { return failure_; }
    // The connection failed the call, not a rule: refused, reset, closed early or timed out.
    bool ConnectionFailed() const { return connectionFailed_; }
    // The server refused or reset the connection, or closed it without a reply.
    bool TurnedAway() const { return turnedAway_; }

private:
    bool Fail(const std::string& reason);
    bool Fail(platform::Failure failure);
    bool FailWith(DWORD error);
    bool FailByRules();
    bool Open(const UrlParts& at, const std::string& target);
    void Close();
    bool AwaitPending();
    bool TakeHead();
    bool Available(DWORD& bytes);
    bool ReadBody(const BodySink& sink);

    const ExchangeRequest& request_;
    ResponseRules& rules_;
    const std::atomic<bool>& stopped_;
    std::shared_ptr<Monitor> monitor_;

    HINTERNET connection_ = nullptr;
    HINTERNET handle_ = nullptr;  // the request's
    Completion* completion_ = nullptr;  // the request's; WinINet deletes it with the handle
    long status_ = 0;
    int redirects_ = 0;
    std::string reachedUrl_;
    std::optional<platform::Failure> failure_;
    bool connectionFailed_ = false;
    bool turnedAway_ = false;
};

}  // namespace platform::wininet

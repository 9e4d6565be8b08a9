// What a system's HTTP client gives the downloader: one GET and the redirects it leads to, its
// response handed to the transfer's rules as it arrives and its body to a sink.
//
// Everything else about a transfer (the worker, the events and their hand-off to the UI thread,
// progress, the body's destination and every rule a response must keep) is the same on every
// system and lives in the downloader itself. A backend fills in this interface: libcurl on Linux
// (curl/), WinINet on Windows (wininet/).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/response_rules.h"
#include "platform/net/url_parts.h"

namespace platform {

// What one exchange asks for; copied from the downloader's properties when a transfer starts.
struct ExchangeRequest {
    UrlParts address;  // credentials included
    int port = 0;      // stands in for a port the address leaves out; 0: the scheme's own
    std::string agent;
    bool direct = true;  // straight to the server, whatever proxy the system names
    std::chrono::milliseconds connectTimeout{};
    std::chrono::milliseconds stallTimeout{};
    std::chrono::milliseconds pollInterval{};  // how often the stall rules are looked at
    std::vector<std::string> headers;          // more head lines to send, "Name: value" each
};

// How an exchange ended. One that was stopped, or whose sink refused a piece, ends early without a
// failure of its own: the transfer knows why.
struct ExchangeOutcome {
    long status = 0;         // the final response's status; 0 when none arrived
    std::string reachedUrl;  // after a redirect, where the body came from (read back); else ""
    std::optional<Failure> failure;  // a download failure, of the request's address
    // The connection failed it, not a rule: refused, reset or closed early, or timed out.
    bool connectionFailed = false;
    // The server turned the connection away: refused or reset it, or closed it without any reply.
    // A web archive does this to every new connection for a while once a client opened too many.
    bool turnedAway = false;
};

class Exchange {
public:
    // Takes a piece of the body, once the rules have; false ends the exchange.
    using BodySink = std::function<bool(const char* data, std::size_t size)>;

    virtual ~Exchange() = default;

    // Sends `request` and follows its redirects; every header line of every response goes to
    // `rules`, the blank line that ends each head included, and so does the size of every piece of
    // the final body before `sink` gets it. The
    // rules are started, and the stall rule looked at, by the exchange. Returns early once `stopped`
    // is raised and Wake called.
    virtual ExchangeOutcome Run(const ExchangeRequest& request, ResponseRules& rules,
                                const std::atomic<bool>& stopped, const BodySink& sink) = 0;

    // Any thread, after raising the `stopped` a Run was given: that Run returns promptly.
    virtual void Wake() = 0;
};

// The system's client. A worker keeps one for all its transfers, so that what the client keeps
// between requests (connections, a multi handle) serves the next.
std::unique_ptr<Exchange> MakeExchange();

}  // namespace platform

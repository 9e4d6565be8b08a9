// One HTTP(S) transfer at a time, on a worker thread of its own.
//
// Start returns at once; the transfer's events (progress, done, error) are handed to the UI thread
// through a UiQueue, and the worker waits until each handler has returned. Stop ends a running
// transfer and waits for its worker while running only the calls handed to the UI thread; after it
// returns the transfer delivers nothing more.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/failure/result.h"
#include "platform/handoff/ui_queue.h"
#include "platform/net/network_context.h"
#include "platform/net/url_parts.h"

namespace platform {

enum class OutputMode { omStream, omFile };
enum class ProxyMode { pmNoProxy };

// Looks at a body as it arrives, on the worker thread, without keeping it. A transfer whose body
// fails the check ends with an error event instead of its done event, and keeps no file.
class BodyCheck {
public:
    virtual ~BodyCheck() = default;
    virtual void Feed(const char* data, std::size_t size) = 0;
    // A new attempt at the same transfer begins: the check starts over, as if nothing had come.
    virtual void Reset() = 0;
    // After the last byte: whether the body passed, and if not, why.
    virtual Result<> Finish() = 0;
};

// The response a finished transfer ended with.
struct Response {
    // The address the body came from, after any redirects, as the instance reads addresses back
    // (never with a user name or password). Without a redirect it is the instance's own Url.
    std::string finalUrl;
    long status = 0;
    // The media type the server gave the body ("text/html"), in lower case without parameters;
    // empty when it named none or a malformed one.
    std::string contentType;
    // The validators the final response gave, verbatim ("" where it gave none), for a later
    // request that asks for the body only if it changed.
    std::string etag;
    std::string lastModified;
};

// When a failed transfer is tried again.
struct RetryPolicy {
    int retries = 0;  // tries after the first one; 0: none
    // Failures that say nothing of when to come back are retried too, with back-off: connection
    // reset or refused, time-out, stall, a rate under the floor, 408, 500, 502, 504, and a 429 or 503
    // without Retry-After.
    // Otherwise only a 429/503 with a Retry-After is retried.
    bool backOff = false;
    std::chrono::milliseconds firstBackOff{1000};  // doubling, with jitter, at most maxBackOff
    std::chrono::milliseconds maxBackOff{60000};
    // A longer Retry-After, or a longer block of a web archive (NetworkContext::TreatAsArchive),
    // fails the transfer at once. A block is waited out as one of the retries, back-off or not.
    std::chrono::seconds longestWait{3600};
};

// What a server said of the copy a client has: "" where it said nothing.
struct Validators {
    std::string etag;
    std::string lastModified;
};

// The user name and password an address carried, with the one server (scheme, host and port) they
// belong to. Nothing outside the downloader can read them, so they are never shown or stored.
class ServerLogin {
private:
    friend class UrlGrabber;
    UrlParts server_;
};

class UrlGrabber {
public:
    using ProgressEvent = std::function<void(UrlGrabber& sender, std::int64_t position,
                                             std::int64_t totalSize, const std::string& url,
                                             bool& Continue)>;
    using DoneStreamEvent = std::function<void(UrlGrabber& sender, std::string_view body,
                                               std::int64_t size, const std::string& url,
                                               const Response& response)>;
    using DoneFileEvent = std::function<void(UrlGrabber& sender, const std::string& fileName,
                                             std::int64_t size, const std::string& url,
                                             const Response& response)>;
    using ErrorEvent = std::function<void(UrlGrabber& sender, const std::string& text)>;
    // Why a transfer waits before its next try.
    enum class RetryCause {
        kServerAsked,  // the server asked for the pause (429 or 503 with Retry-After)
        kBackOff,      // a failure that said nothing of when to come back
        kArchiveBlock, // a web archive refused or reset the connection: it turns new ones away for a while
    };
    using RetryEvent = std::function<void(UrlGrabber& sender, std::chrono::milliseconds wait,
                                          const std::string& reason, RetryCause cause)>;

    // Every request goes through the host gates of `network`, which all the downloaders of a run
    // share.
    explicit UrlGrabber(NetworkContext& network, UiQueue& queue = UiQueue::Instance());
    ~UrlGrabber();
    UrlGrabber(const UrlGrabber&) = delete;
    UrlGrabber& operator=(const UrlGrabber&) = delete;

    std::string Url() const;
    // Fails while a transfer of this instance is under way. An address that is
    // neither http:// nor https:// (an address without a scheme is taken as http://) is taken as
    // well, but Start then requests nothing and ends with an error event saying so.
    Result<> SetUrl(std::string_view text);

    // The user name and password of the address set last, for the server it names.
    ServerLogin Login() const;
    // Sent with every address Start requests that names that server and carries none of its own.
    void SetLogin(ServerLogin login) { login_ = std::move(login); }

    platform::OutputMode OutputMode() const { return outputMode_; }
    void SetOutputMode(platform::OutputMode mode) { outputMode_ = mode; }
    const std::string& FileName() const { return fileName_; }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    const std::string& Agent() const { return agent_; }
    void SetAgent(std::string agent) { agent_ = std::move(agent); }
    // 0: the scheme's default port. A port written in the address takes precedence.
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }
    platform::ProxyMode ProxyMode() const { return proxyMode_; }
    void SetProxyMode(platform::ProxyMode mode) { proxyMode_ = mode; }

    // How long a connection may take, and how long the server may send nothing, before the
    // transfer fails.
    void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    // Once the server answers, its whole response head must arrive within this time, and a
    // transfer that then receives less than 1 KiB of the body in any stretch this long has
    // stalled and fails.
    void SetStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }
    // A body that keeps coming, but on average slower than `bytesPerSecond` over a whole `window`,
    // fails the transfer as a stall does (and is tried again like one): 1 KiB/s over 5 minutes
    // unless set. A file done within the window is never judged. A window of 0 sets no floor.
    void SetRateFloor(std::int64_t bytesPerSecond, std::chrono::milliseconds window) {
        floorRate_ = bytesPerSecond;
        floorWindow_ = window;
    }
    // The longest a transfer may take from its first request to its last byte, retries and the
    // waits between them included; past it the transfer fails, and is not tried again. 0: no limit.
    void SetMaxTime(std::chrono::milliseconds limit) { maxTime_ = limit; }
    // The largest body a transfer accepts; past it the transfer fails with "Could not download
    // <address>: <reason>".
    void SetMaxSize(std::int64_t bytes, std::string reason) {
        maxSize_ = bytes;
        tooLargeReason_ = std::move(reason);
    }
    // Checks the body of the next transfer that Start begins (one check serves one transfer).
    void SetBodyCheck(std::shared_ptr<BodyCheck> check) { bodyCheck_ = std::move(check); }
    // Which failures are tried again, for every transfer Start begins from now on. Each attempt
    // starts the body afresh: the failed attempt's file is discarded, the body check reset and
    // progress counted from 0 again.
    void SetRetryPolicy(RetryPolicy policy) { retryPolicy_ = policy; }
    // Sent with the next transfer that Start begins (If-None-Match / If-Modified-Since). A 304
    // answer to it is a success: the done event comes with response.status 304 and size 0, and in
    // omFile mode no file is created or replaced. A value that holds a line break or another
    // control character is not sent.
    void SetValidators(Validators validators) { validators_ = std::move(validators); }

    void Start();
    void Stop();
    bool Running() const;

    // Handlers may Stop, Start or even destroy their own instance: the transfer then ends without
    // delivering more, and the worker finishes by itself. A handler that throws ends its transfer
    // with an error event carrying the exception's text (a throwing error handler is ignored).

    ProgressEvent OnProgress;
    DoneStreamEvent OnDoneStream;
    DoneFileEvent OnDoneFile;
    ErrorEvent OnError;
    // Before each wait for another try: how long it is, and why ("Could not download <address>:
    // <reason>").
    RetryEvent OnRetry;

    // During the error event, and after it until the next Start: the failure it told of. During a
    // retry event: the failure of the try that is to be made again.
    const Failure& LastFailure() const { return lastFailure_; }

    struct Transfer;  // one transfer; defined in the implementation
    struct Worker;    // the thread that runs this instance's transfers, one after another

private:

    UiQueue& queue_;
    std::shared_ptr<HostGates> hosts_;
    UrlParts url_;
    ServerLogin login_;
    platform::OutputMode outputMode_ = platform::OutputMode::omStream;
    std::string fileName_;
    std::string agent_;
    int port_ = 0;
    platform::ProxyMode proxyMode_ = platform::ProxyMode::pmNoProxy;
    std::chrono::milliseconds connectTimeout_{30000};
    std::chrono::milliseconds stallTimeout_{60000};
    std::int64_t floorRate_ = 1024;
    std::chrono::milliseconds floorWindow_{300000};
    std::chrono::milliseconds maxTime_{0};
    std::int64_t maxSize_ = INT64_MAX;
    std::string tooLargeReason_;
    std::shared_ptr<BodyCheck> bodyCheck_;
    RetryPolicy retryPolicy_;
    Validators validators_;
    Failure lastFailure_;

    std::shared_ptr<Worker> worker_;      // started with the first transfer
    std::shared_ptr<Transfer> transfer_;  // the latest transfer, until it has been stopped
    // Handlers of this instance now running on the UI thread. Shared with the transfers, which
    // count through it even when a handler destroyed the instance.
    std::shared_ptr<int> handlerDepth_ = std::make_shared<int>(0);
};

}  // namespace platform

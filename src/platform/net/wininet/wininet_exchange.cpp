#include "platform/net/wininet/wininet_exchange.h"

#include <algorithm>

#include "platform/net/wininet/request_address.h"
#include "platform/text/win32/wide.h"

namespace platform::wininet {
namespace {

using Clock = std::chrono::steady_clock;

// The most the exchange takes from WinINet at a time.
constexpr std::size_t kReadSize = 64 * 1024;
constexpr int kMaxRedirects = 10;
// WinINet's own wait on the network outlasts the rules, which are looked at at least once a second,
// so that the rules give the reason; it still ends a call that was let go.
constexpr std::chrono::milliseconds kRulesMargin{1000};

// A reload that bypasses every cache and keeps no cookie, never asks the user anything, leaves
// redirects to the exchange, and asks the server to keep the connection for the next file.
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                                INTERNET_FLAG_NO_COOKIES | INTERNET_FLAG_NO_UI | INTERNET_FLAG_NO_AUTO_REDIRECT |
                                INTERNET_FLAG_KEEP_CONNECTION;

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

DWORD Milliseconds(std::chrono::milliseconds duration) {
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(duration.count(), 1, MAXDWORD - 1));
}

// One piece of the response's head as text; false, with GetLastError set, when it has none.
bool QueryText(HINTERNET request, DWORD info, std::wstring& text) {
    text.assign(256, L'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    while (!::HttpQueryInfoW(request, info, text.data(), &size, nullptr)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
    }
    text.resize(size / sizeof(wchar_t));
    return true;
}

// WinINet's waits for `request`: to connect, and then for each send and receive on the socket.
void SetTimeouts(HINTERNET request, const ExchangeRequest& asked) {
    DWORD connectMs = Milliseconds(asked.connectTimeout);
    DWORD socketMs = Milliseconds(asked.connectTimeout + asked.stallTimeout + kRulesMargin);
    ::InternetSetOptionW(request, INTERNET_OPTION_CONNECT_TIMEOUT, &connectMs, sizeof connectMs);
    ::InternetSetOptionW(request, INTERNET_OPTION_SEND_TIMEOUT, &socketMs, sizeof socketMs);
    ::InternetSetOptionW(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &socketMs, sizeof socketMs);
}

// Adds the header `line` to `request`, in place of one of the same name.
void AddHeader(HINTERNET request, const std::string& line) {
    const std::wstring header = WideFromBytes(line + "\r\n");
    ::HttpAddRequestHeadersW(request, header.c_str(), static_cast<DWORD>(-1), HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
}

}  // namespace

Call::Call(const ExchangeRequest& request, ResponseRules& rules, const std::atomic<bool>& stopped,
           std::shared_ptr<Monitor> monitor)
    : request_(request), rules_(rules), stopped_(stopped), monitor_(std::move(monitor)) {}

Call::~Call() { Close(); }

bool Call::Fail(const std::string& reason) { return Fail(rules_.Failed(reason)); }

bool Call::Fail(platform::Failure failure) {
    failure_ = std::move(failure);
    return false;
}

// The kinds that WinINet's codes stand for, worded by the front the same as on Linux; any other
// code keeps WinINet's own words.
bool Call::FailWith(DWORD error) {
    switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
    case WSAECONNREFUSED:  // Wine's WinINet hands some socket errors on as they are
        connectionFailed_ = true;
        turnedAway_ = true;
        return Fail(rules_.Failed(FailureKind::kConnectionRefused));
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case WSAECONNRESET:
    case WSAECONNABORTED:
        connectionFailed_ = true;
        turnedAway_ = true;
        return Fail(rules_.Failed(FailureKind::kConnectionReset));
    case ERROR_INTERNET_TIMEOUT:
        connectionFailed_ = true;
        return Fail(rules_.Failed(FailureKind::kTimedOut));
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
        return Fail(rules_.Failed(FailureKind::kNoSuchHost));
    case ERROR_INTERNET_INVALID_CA:
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
    case ERROR_INTERNET_SEC_CERT_ERRORS:
    case ERROR_INTERNET_SEC_CERT_REVOKED:
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return Fail(rules_.Failed(FailureKind::kCertificateNotTrusted, ErrorText(error)));
    default:
        return Fail(ErrorText(error));
    }
}

bool Call::FailByRules() { return Fail(rules_.Failing()); }

bool Call::Run(const BodySink& sink) {
    UrlParts at = request_.address;
    // The port property stands in for a port the address leaves out, on the first request only.
    if (at.port.empty() && request_.port != 0) at.port = std::to_string(request_.port);
    rules_.Start(Clock::now());
    std::string target;
    for (;; ++redirects_) {
        Result<std::string> requested = RequestTarget(at.path);
        if (!requested) return Fail(requested.failure().words);
        target = std::move(*requested);
        if (!Open(at, target)) return false;
        if (!::HttpSendRequestW(handle_, nullptr, 0, nullptr, 0) && !AwaitPending()) return false;
        if (!TakeHead()) return false;

        std::wstring location;
        if (!IsRedirect(status_) || !QueryText(handle_, HTTP_QUERY_LOCATION, location)) break;
        if (redirects_ == kMaxRedirects) return Fail("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
        Result<UrlParts> next = FollowLocation(at, Utf8FromWide(location));
        if (!next) return Fail(next.failure().words);
        Close();
        at = std::move(*next);
    }
    at.path = target.substr(1);
    reachedUrl_ = ReadBackUrl(at);
    return ReadBody(sink);
}

// Connects to the address's server and prepares the GET of `target` there.
bool Call::Open(const UrlParts& at, const std::string& target) {
    const Result<std::uint16_t> port = ConnectPort(at);
    if (!port) return Fail(port.failure().words);
    if (at.host.empty()) return Fail("the address names no server");
    HINTERNET session = Session(request_.agent, request_.direct);
    if (session == nullptr) return FailWith(::GetLastError());

    // The user name and password go to WinINet for a server that asks, and are sent at once as
    // well, as the Linux build does: WinINet itself would wait to be asked.
    const std::string user = PercentDecode(at.user);
    const std::string password = PercentDecode(at.password);
    const std::wstring wideUser = WideFromBytes(user);
    const std::wstring widePassword = WideFromBytes(password);
    connection_ = ::InternetConnectW(session, WideFromBytes(ConnectHost(at)).c_str(), *port,
                                     at.hasCredentials ? wideUser.c_str() : nullptr,
                                     at.hasCredentials ? widePassword.c_str() : nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (connection_ == nullptr) return FailWith(::GetLastError());

    // Certificates are checked as WinINet always does: no INTERNET_FLAG_IGNORE_CERT_* here.
    auto* completion = new Completion(monitor_, kReadSize);
    const DWORD flags = kRequestFlags | (at.https ? INTERNET_FLAG_SECURE : 0);
    handle_ = ::HttpOpenRequestW(connection_, L"GET", WideFromBytes(target).c_str(), L"HTTP/1.0", nullptr, nullptr,
                                  flags, completion->Context());
    if (handle_ == nullptr) {
        const DWORD openError = ::GetLastError();
        delete completion;
        return FailWith(openError);
    }
    completion_ = completion;

    SetTimeouts(handle_, request_);
    for (const std::string& line : request_.headers) AddHeader(handle_, line);
    if (at.hasCredentials) AddHeader(handle_, "Authorization: " + BasicAuthorization(user, password));
    return true;
}

// Lets go of the request and its connection. A call still running in the background ends on its
// own; its Completion stays with WinINet until then.
void Call::Close() {
    if (handle_ != nullptr) ::InternetCloseHandle(handle_);
    if (connection_ != nullptr) ::InternetCloseHandle(connection_);
    handle_ = nullptr;
    connection_ = nullptr;
    completion_ = nullptr;
}

// After a WinINet call returned FALSE: waits for it to finish when it went on in the background.
// False, with the failure set, when the call failed or the server stalled; false as well when the
// transfer was stopped.
bool Call::AwaitPending() {
    const DWORD error = ::GetLastError();
    if (error != ERROR_IO_PENDING) return FailWith(error);
    Completion& call = *completion_;
    const auto ended = [&] { return call.finished || stopped_; };
    while (!monitor_->AwaitFor(ended, request_.pollInterval)) {
        if (!rules_.StillMoving(Clock::now())) return FailByRules();
    }
    if (stopped_) return false;
    // Seen under the monitor's lock, and WinINet writes no more until the next call.
    call.finished = false;
    if (!call.result.dwResult) return FailWith(call.result.dwError);
    return true;
}

// Gives the response's head to the rules, line by line, and takes its status.
bool Call::TakeHead() {
    std::wstring raw;
    if (!QueryText(handle_, HTTP_QUERY_RAW_HEADERS_CRLF, raw)) return FailWith(::GetLastError());
    const std::string head = Utf8FromWide(raw);
    if (head.compare(0, 5, "HTTP/") != 0) {
        // WinINet passes a reply without a status line on as a body; nothing at all is no reply.
        DWORD bytes = 0;
        if (!Available(bytes)) return false;
        if (bytes != 0) return Fail("the server's reply has no HTTP status line");
        // Closed before it answered; WinINet reports some resets before the response this way too.
        connectionFailed_ = true;
        turnedAway_ = true;
        return Fail("Empty reply from server");
    }
    const Clock::time_point now = Clock::now();
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = std::min(head.find("\r\n", start), head.size());
        if (end > start && !rules_.TakeHeaderLine(std::string_view(head).substr(start, end - start), now))
            return FailByRules();
        start = end + 2;
    }
    // WinINet hands over the head whole; the blank line that ended it is not part of its text.
    if (!rules_.TakeHeaderLine("", now)) return FailByRules();
    DWORD code = 0;
    DWORD codeSize = sizeof code;
    if (!::HttpQueryInfoW(handle_, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &code, &codeSize, nullptr))
        return FailWith(::GetLastError());
    status_ = static_cast<long>(code);
    return true;
}

// How many bytes of the body can be read now without waiting; 0 at its end.
bool Call::Available(DWORD& bytes) {
    // A query that had to wait for data is asked again: the count now comes at once.
    while (!::InternetQueryDataAvailable(handle_, &completion_->available, 0, 0)) {
        if (!AwaitPending()) return false;
    }
    bytes = completion_->available;
    return true;
}

bool Call::ReadBody(const BodySink& sink) {
    for (;;) {
        DWORD available = 0;
        if (!Available(available)) return false;
        if (available == 0) return true;
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(available, completion_->buffer.size()));
        if (!::InternetReadFile(handle_, completion_->buffer.data(), wanted, &completion_->read) && !AwaitPending())
            return false;
        const DWORD read = completion_->read;
        if (read == 0) return true;
        const Clock::time_point now = Clock::now();
        if (!rules_.TakeBody(read, status_, now)) return FailByRules();
        if (!sink(completion_->buffer.data(), read)) return false;
        // Bytes that come, but far too slowly, are a stall as well.
        if (!rules_.StillMoving(now)) return FailByRules();
    }
}

namespace {

// The worker's exchange: a call per request, all of them waking the worker through one monitor,
// which Stop notifies as well.
class WininetExchange : public platform::Exchange {
public:
    ExchangeOutcome Run(const ExchangeRequest& request, ResponseRules& rules, const std::atomic<bool>& stopped,
                        const BodySink& sink) override {
        ExchangeOutcome outcome;
        Call call(request, rules, stopped, monitor_);
        call.Run(sink);
        outcome.status = call.Status();
        if (call.Redirected()) outcome.reachedUrl = call.ReachedUrl();
        outcome.failure = call.Failing();
        outcome.connectionFailed = call.ConnectionFailed();
        outcome.turnedAway = call.TurnedAway();
        return outcome;
    }

    // The notification passes through the monitor's lock, so a worker that was about to sleep sees
    // the raised flag as well.
    void Wake() override { monitor_->Notify([] {}); }

private:
    const std::shared_ptr<Monitor> monitor_ = std::make_shared<Monitor>();
};

}  // namespace
}  // namespace platform::wininet

namespace platform {

std::unique_ptr<Exchange> MakeExchange() { return std::make_unique<wininet::WininetExchange>(); }

}  // namespace platform

// The exchange on libcurl: one easy handle per request, driven through the worker's multi handle,
// whose wake-up is what makes Stop prompt.
#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "platform/net/curl/connection_cache.h"
#include "platform/net/exchange.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl allocates its receive buffer anew for every transfer; a large one costs more on small
// files than its fewer reads save on large ones.
constexpr long kReceiveBuffer = 100 * 1024;
constexpr long kMaxRedirects = 10;

// A variable of the environment, or nullptr when it is unset or empty.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What libcurl's callbacks need of one request.
struct Call {
    ResponseRules& rules;
    const std::atomic<bool>& stopped;
    const Exchange::BodySink& sink;
    CURL* easy = curl_easy_init();
    std::optional<Failure> failure;  // the rules' reason for aborting, where libcurl's would mislead
    char curlError[CURL_ERROR_SIZE] = {};

    Call(ResponseRules& r, const std::atomic<bool>& s, const Exchange::BodySink& k) : rules(r), stopped(s), sink(k) {}
    ~Call() { curl_easy_cleanup(easy); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    long Info(CURLINFO info) const {
        long value = 0;
        curl_easy_getinfo(easy, info, &value);
        return value;
    }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& call = *static_cast<Call*>(user);
    if (call.rules.TakeHeaderLine(std::string_view(data, size * count), Clock::now())) return size * count;
    call.failure = call.rules.Failing();
    return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& call = *static_cast<Call*>(user);
    const size_t length = size * count;
    if (call.stopped) return 0;
    if (!call.rules.TakeBody(length, call.Info(CURLINFO_RESPONSE_CODE), Clock::now())) {
        call.failure = call.rules.Failing();
        return 0;
    }
    return call.sink(data, length) ? length : 0;
}

int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Call*>(user)->stopped ? 1 : 0;
}

// The connection failed, rather than a rule or the system: refused, reset, closed before the
// whole response, or timed out.
bool ConnectionFailed(CURLcode result) {
    switch (result) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
        return true;
    default:
        return false;
    }
}

// The request: one HTTP/1.0 GET straight to the server, redirects limited to http and https (and to
// https from https). A
// reload that bypasses caches; no Accept header, no Referer. The request line stays HTTP/1.0, but
// the server is asked to keep the connection for the next file.
class Request {
public:
    Request(Call& call, const ExchangeRequest& request) : call_(call) {
        headers_ = curl_slist_append(nullptr, "Pragma: no-cache");
        headers_ = curl_slist_append(headers_, "Accept:");
        headers_ = curl_slist_append(headers_, "Connection: keep-alive");
        for (const std::string& line : request.headers) headers_ = curl_slist_append(headers_, line.c_str());
        ok_ = SetAddress(request) && SetOptions(request);
    }
    ~Request() {
        curl_slist_free_all(headers_);
        curl_url_cleanup(address_);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    bool Ready() const { return ok_; }

private:
    bool SetAddress(const ExchangeRequest& request);
    bool SetOptions(const ExchangeRequest& request);

    Call& call_;
    CURLU* address_ = curl_url();
    curl_slist* headers_ = nullptr;
    bool ok_ = false;
};

bool Request::SetAddress(const ExchangeRequest& request) {
    const unsigned flags = CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    const std::string text = TransferUrl(request.address);
    if (CURLUcode rc = curl_url_set(address_, CURLUPART_URL, text.c_str(), flags); rc != CURLUE_OK) {
        call_.failure = call_.rules.Failed(curl_url_strerror(rc));
        return false;
    }
    if (request.port != 0) {
        char* written = nullptr;
        if (curl_url_get(address_, CURLUPART_PORT, &written, 0) == CURLUE_NO_PORT) {
            curl_url_set(address_, CURLUPART_PORT, std::to_string(request.port).c_str(), 0);
        }
        curl_free(written);
    }
    return true;
}

bool Request::SetOptions(const ExchangeRequest& request) {
    CURL* easy = call_.easy;
    curl_easy_setopt(easy, CURLOPT_CURLU, address_);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_SHARE, curl::SharedConnections());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, call_.curlError);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, request.agent.c_str());
    // Straight to the server, whatever the environment's proxy variables say.
    if (request.direct) curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // The rules refuse a redirect from https to http as soon as its Location arrives; libcurl is
    // told as well.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.address.https ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // As curl and OpenSSL do: SSL_CERT_FILE names a file of trusted certificates in place of the
    // system's bundle, SSL_CERT_DIR a folder of them, so that a user can trust, say, a local
    // mirror's own certificate. Read per request, as the environment is the user's to change.
    if (const char* file = Environment("SSL_CERT_FILE")) curl_easy_setopt(easy, CURLOPT_CAINFO, file);
    if (const char* folder = Environment("SSL_CERT_DIR")) curl_easy_setopt(easy, CURLOPT_CAPATH, folder);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &call_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &call_);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &call_);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return true;
}

class CurlExchange : public Exchange {
public:
    CurlExchange() : multi_((InitCurlOnce(), curl_multi_init())) {
        // The shared connections stay open for as many transfers as may run at once (a batch's
        // lanes, up to 64): a multi handle with one transfer would keep four and close the others.
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 64L);
    }
    ~CurlExchange() override { curl_multi_cleanup(multi_); }
    CurlExchange(const CurlExchange&) = delete;
    CurlExchange& operator=(const CurlExchange&) = delete;

    ExchangeOutcome Run(const ExchangeRequest& request, ResponseRules& rules, const std::atomic<bool>& stopped,
                        const BodySink& sink) override;
    // curl_multi_wakeup may be called from any thread while the multi handle lives.
    void Wake() override { curl_multi_wakeup(multi_); }

private:
    CURLcode Perform(Call& call, const ExchangeRequest& request, const std::atomic<bool>& stopped);
    static std::optional<Failure> Reason(Call& call, CURLcode result);

    CURLM* const multi_;  // one serves every request of the worker, one easy handle each
};

ExchangeOutcome CurlExchange::Run(const ExchangeRequest& request, ResponseRules& rules,
                                  const std::atomic<bool>& stopped, const BodySink& sink) {
    Call call(rules, stopped, sink);
    ExchangeOutcome outcome;
    CURLcode result = CURLE_OK;
    {
        const Request configured(call, request);
        if (configured.Ready()) result = Perform(call, request, stopped);
    }
    outcome.status = call.Info(CURLINFO_RESPONSE_CODE);
    char* effectiveUrl = nullptr;
    curl_easy_getinfo(call.easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    // Read back like any address the downloader reports, so that no credentials travel on.
    if (call.Info(CURLINFO_REDIRECT_COUNT) > 0 && effectiveUrl != nullptr) {
        outcome.reachedUrl = ReadBackUrl(SplitUrl(effectiveUrl));
    }
    outcome.failure = call.failure ? call.failure : Reason(call, result);
    outcome.connectionFailed = !call.failure && ConnectionFailed(result);
    // Refused or reset, in a TLS handshake too, or closed before a byte of a reply.
    outcome.turnedAway = !call.failure && outcome.failure &&
                         (result == CURLE_GOT_NOTHING || outcome.failure->kind == FailureKind::kConnectionRefused ||
                          outcome.failure->kind == FailureKind::kConnectionReset);
    return outcome;
}

CURLcode CurlExchange::Perform(Call& call, const ExchangeRequest& request, const std::atomic<bool>& stopped) {
    curl_multi_add_handle(multi_, call.easy);
    call.rules.Start(Clock::now());
    for (;;) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        if (running == 0 || stopped) break;
        if (!call.rules.StillMoving(Clock::now())) {
            call.failure = call.rules.Failing();
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(request.pollInterval.count()), nullptr);
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    curl_multi_remove_handle(multi_, call.easy);
    return result;
}

// The kind of failure libcurl's code and the system's error number stand for; kDownload where
// only libcurl's own words tell what went wrong.
FailureKind KindOf(CURLcode result, long osError) {
    switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST: return FailureKind::kNoSuchHost;
    case CURLE_OPERATION_TIMEDOUT: return FailureKind::kTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION: return FailureKind::kCertificateNotTrusted;
    case CURLE_SSL_CACERT_BADFILE: return FailureKind::kCertificatesUnreadable;
    default: break;
    }
    if (osError == ECONNREFUSED) return FailureKind::kConnectionRefused;
    if (osError == ECONNRESET) return FailureKind::kConnectionReset;
    if (osError == ETIMEDOUT) return FailureKind::kTimedOut;
    return FailureKind::kDownload;
}

// Why a transfer failed, or nothing when it succeeded.
std::optional<Failure> CurlExchange::Reason(Call& call, CURLcode result) {
    if (result == CURLE_OK) return std::nullopt;
    // libcurl keeps a head line in a buffer capped at 100 KiB and reports a longer one as a want
    // of memory.
    if (result == CURLE_OUT_OF_MEMORY && call.rules.ReadingHead()) {
        call.rules.HeadLineTooLong();
        return call.rules.Failing();
    }
    std::string reason = call.curlError[0] != '\0' ? call.curlError : curl_easy_strerror(result);
    const long osError = call.Info(CURLINFO_OS_ERRNO);
    const FailureKind kind = KindOf(result, osError);
    // The kinds worded by the front need nothing of libcurl's text but what it says of a
    // certificate: which check failed inside TLS.
    if (kind == FailureKind::kCertificateNotTrusted || kind == FailureKind::kCertificatesUnreadable)
        return call.rules.Failed(kind, reason);
    if (kind != FailureKind::kDownload) return call.rules.Failed(kind);
    // libcurl's text for a failed connection leaves out the system's own reason.
    if (osError != 0) reason += " (" + std::string(std::strerror(static_cast<int>(osError))) + ")";
    return call.rules.Failed(reason);
}

}  // namespace

std::unique_ptr<Exchange> MakeExchange() { return std::make_unique<CurlExchange>(); }

}  // namespace platform

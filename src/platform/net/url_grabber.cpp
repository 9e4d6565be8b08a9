#include "platform/net/url_grabber.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/net/output_sink.h"
#include "platform/net/response_rules.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The worker waits for every event it hands to the UI thread, so progress goes over once per block
// of the body (libcurl passes the body on in pieces of 16 KiB at most, far too often), or once per
// interval while the body trickles in, and with the last byte together with the done event.
constexpr std::int64_t kBlockSize = 512 * 1024;
constexpr milliseconds kProgressInterval{100};
// libcurl allocates its receive buffer anew for every transfer; a large one costs more on small
// files than its fewer reads save on large ones.
constexpr long kReceiveBuffer = 100 * 1024;
constexpr long kMaxRedirects = 10;
// The longest the worker sleeps before it looks at the clock again for a stalled server (shorter
// when the stall timeout is short).
constexpr milliseconds kLongestPoll{1000};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One connection cache for every instance of the process, so that the descriptor's connection
// serves the first module and each module's the next, wherever the server keeps it open: over a
// real link each new connection costs a round trip. Its locks let the instances' workers share it.
class ConnectionCache {
public:
    static CURLSH* Get() {
        static ConnectionCache cache;
        return cache.share_;
    }

private:
    ConnectionCache() : share_(curl_share_init()) {
        curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, Lock);
        curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, Unlock);
        curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    // Lives until the process ends: a worker may still hold a connection when static objects go.

    static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<ConnectionCache*>(user)->locks_[data % kLocks].lock();
    }
    static void Unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<ConnectionCache*>(user)->locks_[data % kLocks].unlock();
    }

    static constexpr int kLocks = CURL_LOCK_DATA_LAST;
    std::array<std::mutex, kLocks> locks_;
    CURLSH* share_;
};

}  // namespace

// Everything one run of the worker needs. The settings are copied at Start, so the worker never
// reads the instance's fields; the instance and the worker share the transfer.
struct UrlGrabber::Transfer {
    UrlGrabber* owner = nullptr;
    UiQueue* queue = nullptr;
    std::string transferUrl;
    std::string url;  // as the instance reads it back: events and messages name this one
    std::string agent;
    std::string fileName;
    platform::OutputMode mode = platform::OutputMode::omStream;
    int port = 0;
    milliseconds connectTimeout{};
    milliseconds pollInterval{};  // how often the worker looks at the clock for a stall
    std::shared_ptr<BodyCheck> check;
    ResponseRules rules;

    explicit Transfer(ResponseRules responseRules) : rules(std::move(responseRules)) {}

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    // The instance let go of this worker without waiting for it (Start or destruction from inside
    // one of its own handlers); calls already queued then must not touch the instance.
    std::atomic<bool> released{false};

    std::mutex multiMutex;
    CURLM* multi = nullptr;

    // Worker-only state.
    CURL* easy = nullptr;
    std::unique_ptr<OutputSink> output;
    std::int64_t reported = 0;   // the position the last progress event gave
    bool abandoned = false;      // a progress handler cleared Continue, or threw
    std::string handlerFailure;  // what a throwing handler said
    std::string finalUrl;
    std::string failure;  // our own reason for aborting, where libcurl's would mislead
    Clock::time_point lastReport;
    char curlError[CURL_ERROR_SIZE] = {};

    std::string Failed(const std::string& reason) const { return rules.Failed(reason); }

    void Wake() {
        std::lock_guard lock(multiMutex);
        if (multi) curl_multi_wakeup(multi);
    }

    // Runs `call` with the instance on the UI thread and waits for it, unless the transfer has been
    // stopped. Returns false when it was not delivered. The last event of a transfer marks it
    // finished as soon as its handler returns, so that the UI thread need not wait for the worker
    // to wake up once more before it starts the next transfer.
    bool Deliver(const std::function<void(UrlGrabber&)>& call, bool last = false) {
        if (stop) return false;
        queue->invoke([this, &call, last] {
            if (released) return;
            const std::shared_ptr<int> depth = owner->handlerDepth_;
            ++*depth;
            try {
                call(*owner);
            } catch (const std::exception& e) {
                HandlerFailed(e.what(), last);
            } catch (...) {
                HandlerFailed("a handler failed", last);
            }
            --*depth;  // through the shared count: the handler may have destroyed the instance
            if (last) finished = true;
        });
        return true;
    }

    // A handler threw. Its transfer ends with an error event: now, when the failed handler was the
    // last event's, or once the worker has seen the request to end.
    void HandlerFailed(const std::string& what, bool last) {
        handlerFailure = Failed(what);
        abandoned = true;
        if (!last || released) return;
        try {
            if (owner->OnError) owner->OnError(*owner, handlerFailure);
        } catch (...) {
            // Nothing is left to report it to.
        }
    }

    // Hands the position reached to the UI thread; false when the handler asked to end the transfer.
    bool ReportProgress(UrlGrabber& sender) {
        bool keepGoing = true;
        reported = rules.Received();
        if (sender.OnProgress) sender.OnProgress(sender, reported, rules.Total(), url, keepGoing);
        if (!keepGoing) abandoned = true;
        return keepGoing;
    }

    long ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    bool TakeBody(const char* data, std::size_t length) {
        if (!rules.TakeBody(length, ResponseCode(), Clock::now())) {
            failure = rules.Failure();
            return false;
        }
        return output->Write(data, length, failure);
    }

    void Run(CURLM* multi);
    bool Configure(CURLU* address, int port);
    CURLcode Perform(CURLM* multi);
    std::string ErrorOf(CURLcode result, long responseCode, long osError);
    void Finish(CURLcode result, long responseCode, long osError);
};

namespace {

using Transfer = UrlGrabber::Transfer;

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.rules.TakeHeaderLine(std::string_view(data, size * count), Clock::now())) return size * count;
    t.failure = t.rules.Failure();
    return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.stop || !t.TakeBody(data, length)) return 0;

    const Clock::time_point now = Clock::now();
    if (t.rules.Received() - t.reported >= kBlockSize || now - t.lastReport >= kProgressInterval) {
        t.lastReport = now;
        t.Deliver([&](UrlGrabber& sender) { t.ReportProgress(sender); });
    }
    return t.stop || t.abandoned ? 0 : length;
}

int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop ? 1 : 0;
}

}  // namespace

// The request: one HTTP/1.0 GET straight to the server, redirects limited to http and https.
bool UrlGrabber::Transfer::Configure(CURLU* address, int port) {
    const unsigned flags = CURLU_URLENCODE | CURLU_ALLOW_SPACE;
    if (CURLUcode rc = curl_url_set(address, CURLUPART_URL, transferUrl.c_str(), flags); rc != CURLUE_OK) {
        failure = Failed(curl_url_strerror(rc));
        return false;
    }
    if (port != 0) {
        char* written = nullptr;
        if (curl_url_get(address, CURLUPART_PORT, &written, 0) == CURLUE_NO_PORT) {
            curl_url_set(address, CURLUPART_PORT, std::to_string(port).c_str(), 0);
        }
        curl_free(written);
    }

    curl_easy_setopt(easy, CURLOPT_CURLU, address);
    curl_easy_setopt(easy, CURLOPT_SHARE, ConnectionCache::Get());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, curlError);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    // Straight to the server, whatever the environment's proxy variables say.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    return true;
}

void UrlGrabber::Transfer::Run(CURLM* m) {
    if (stop) return;
    if (!output->Open(failure)) {
        Finish(CURLE_OK, 0, 0);
        return;
    }

    easy = curl_easy_init();
    CURLU* address = curl_url();
    // A reload that bypasses caches; no Accept header, no Referer. The request line stays HTTP/1.0,
    // but the server is asked to keep the connection for the next file.
    curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Accept:");
    headers = curl_slist_append(headers, "Connection: keep-alive");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = Configure(address, port) ? Perform(m) : CURLE_OK;
    long responseCode = 0;
    long osError = 0;
    long redirects = 0;
    char* effectiveUrl = nullptr;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &responseCode);
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects);
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    // Read back like any address the instance reports, so that no credentials travel on.
    finalUrl = redirects > 0 && effectiveUrl != nullptr ? ReadBackUrl(SplitUrl(effectiveUrl)) : url;
    // The handles go before the last event, so that the worker is free once its handler returns.
    curl_slist_free_all(headers);
    curl_url_cleanup(address);
    curl_easy_cleanup(easy);
    easy = nullptr;
    Finish(result, responseCode, osError);
}

CURLcode UrlGrabber::Transfer::Perform(CURLM* m) {
    curl_multi_add_handle(m, easy);
    {
        std::lock_guard lock(multiMutex);
        multi = m;
    }
    lastReport = Clock::now();
    rules.Start(lastReport);
    for (;;) {
        int running = 0;
        curl_multi_perform(m, &running);
        if (running == 0 || stop) break;
        if (!rules.StillMoving(Clock::now())) {
            failure = rules.Failure();
            break;
        }
        curl_multi_poll(m, nullptr, 0, static_cast<int>(pollInterval.count()), nullptr);
    }
    CURLcode result = CURLE_OK;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &left)) {
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    {
        std::lock_guard lock(multiMutex);
        multi = nullptr;
    }
    curl_multi_remove_handle(m, easy);
    return result;
}

// The first reason the transfer failed, or "" when it succeeded.
std::string UrlGrabber::Transfer::ErrorOf(CURLcode result, long responseCode, long osError) {
    if (!failure.empty()) return failure;
    if (abandoned) return handlerFailure.empty() ? Failed("the transfer was cancelled") : handlerFailure;
    if (result != CURLE_OK) {
        std::string reason = curlError[0] != '\0' ? curlError : curl_easy_strerror(result);
        // libcurl's text for a failed connection leaves out the system's own reason.
        if (osError != 0) reason += " (" + std::string(std::strerror(static_cast<int>(osError))) + ")";
        return Failed(reason);
    }
    // A response without a body never reached the body rules, so its status is checked here.
    if (!rules.TakeEnd(responseCode)) return rules.Failure();
    std::string error;
    if (!output->Keep(error)) return error;
    return {};
}

void UrlGrabber::Transfer::Finish(CURLcode result, long responseCode, long osError) {
    if (stop) {
        // Stopped: nothing stays on disk and nothing more is delivered.
        output->Discard();
        return;
    }
    const std::string error = ErrorOf(result, responseCode, osError);
    // Nothing of a failed transfer stays on disk, by the time anyone hears of it.
    output->Discard();
    if (!error.empty()) {
        Deliver([&](UrlGrabber& sender) {
            try {
                if (sender.OnError) sender.OnError(sender, error);
            } catch (...) {
                // An error handler that fails has nobody left to tell.
            }
        }, true);
        return;
    }
    // The last progress and the done event go over in one hand-over.
    Deliver([&](UrlGrabber& sender) {
        if (rules.Received() != reported && !ReportProgress(sender)) throw std::runtime_error("the transfer was cancelled");
        if (released) return;  // the progress handler stopped or destroyed its instance
        const Response response{finalUrl, responseCode};
        if (mode == platform::OutputMode::omStream) {
            if (sender.OnDoneStream) sender.OnDoneStream(sender, output->Body(), rules.Received(), url, response);
        } else if (sender.OnDoneFile) {
            sender.OnDoneFile(sender, fileName, rules.Received(), url, response);
        }
    }, true);
}

struct UrlGrabber::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Transfer> next;
    bool quit = false;
    AtomicFile file;
    std::thread thread;

    // Runs the transfers handed to it, one after another, until told to quit. One thread serves
    // every transfer of an instance, so a run of many small files does not start one per file.
    static void Loop(const std::shared_ptr<Worker>& self) {
        // One multi handle serves the worker's transfers, one easy handle each.
        CURLM* multi = curl_multi_init();
        for (;;) {
            std::shared_ptr<Transfer> t;
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->next || self->quit; });
                if (!self->next) break;
                t = std::move(self->next);
            }
            t->output = t->mode == platform::OutputMode::omFile
                            ? std::make_unique<OutputSink>(self->file, t->fileName, t->check)
                            : std::make_unique<OutputSink>(t->check);
            t->Run(multi);
            t->finished = true;
            // A released transfer has nobody waiting for it, and its instance, and the queue that
            // instance used, may be gone already.
            if (!t->released) t->queue->notify();
        }
        curl_multi_cleanup(multi);
    }
};

UrlGrabber::UrlGrabber(UiQueue& queue) : queue_(queue) { InitCurlOnce(); }

UrlGrabber::~UrlGrabber() {
    Stop();
    if (!worker_) return;
    {
        std::lock_guard lock(worker_->mutex);
        worker_->quit = true;
    }
    worker_->wake.notify_all();
    // Destroyed from inside one of its own handlers, the worker still waits for that handler to
    // return; it ends by itself afterwards, holding everything it needs. This is safe: the stopped
    // transfer touches the instance no more.
    if (*handlerDepth_ > 0) {
        worker_->thread.detach();
    } else {
        worker_->thread.join();
    }
}

std::string UrlGrabber::Url() const { return ReadBackUrl(url_); }

bool UrlGrabber::SetUrl(std::string_view text, std::string* error) {
    if (Running()) {
        if (error) *error = "The grabber is not stopped, you cannot change its URL.";
        return false;
    }
    url_ = SplitUrl(text);
    return true;
}

bool UrlGrabber::Running() const { return transfer_ && !transfer_->finished; }

void UrlGrabber::Start() {
    Stop();
    auto t = std::make_shared<Transfer>(
        ResponseRules(Url(), {maxSize_, tooLargeReason_, connectTimeout_, stallTimeout_}));
    t->owner = this;
    t->queue = &queue_;
    t->transferUrl = TransferUrl(url_);
    t->url = Url();
    t->agent = agent_;
    t->fileName = fileName_;
    t->mode = outputMode_;
    t->port = port_;
    t->connectTimeout = connectTimeout_;
    t->pollInterval = std::min(kLongestPoll, std::max(stallTimeout_ / 8, milliseconds(10)));
    t->check = std::move(bodyCheck_);
    transfer_ = t;
    if (!worker_) {
        worker_ = std::make_shared<Worker>();
        worker_->thread = std::thread(Worker::Loop, worker_);
    }
    {
        std::lock_guard lock(worker_->mutex);
        worker_->next = std::move(t);
    }
    worker_->wake.notify_all();
}

void UrlGrabber::Stop() {
    if (!transfer_) return;
    const auto t = std::move(transfer_);
    t->stop = true;
    t->Wake();
    if (*handlerDepth_ > 0) {
        // Called from inside one of this transfer's own handlers: the worker waits for that handler
        // to return, so it cannot be waited for here. The transfer ends without delivering more.
        t->released = true;
        return;
    }
    queue_.runUntil([&t] { return t->finished.load(); });
}

}  // namespace platform

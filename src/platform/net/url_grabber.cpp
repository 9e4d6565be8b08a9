#include "platform/net/url_grabber.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/net/spin.h"
#include "platform/text/ascii.h"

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
// The longest the worker sleeps before it looks at the clock again for a stalled server.
constexpr milliseconds kLongestPoll{1000};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string DescribeDuration(milliseconds duration) {
    const auto ms = duration.count();
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
    return std::to_string(ms) + " milliseconds";
}

std::string Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return std::string(text);
}

// A plain decimal number that fits in 63 bits, or -1.
std::int64_t ParseLength(const std::string& value) {
    if (value.empty() || value.size() > 18) return -1;
    std::int64_t length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

bool IsSuccess(long status) { return status >= 200 && status <= 299; }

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
    milliseconds stallTimeout{};

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    // The instance let go of this worker without waiting for it (Start or destruction from inside
    // one of its own handlers); calls already queued then must not touch the instance.
    std::atomic<bool> released{false};

    std::mutex multiMutex;
    CURLM* multi = nullptr;

    // Worker-only state.
    CURL* easy = nullptr;
    std::string body;
    AtomicFile* fileSlot = nullptr;  // the worker's, so that its write buffer serves every file
    std::int64_t received = 0;
    std::int64_t reported = 0;  // the position the last progress event gave
    std::int64_t total = 0;
    std::string statusLine;
    std::string finalUrl;
    std::string failure;  // our own reason for aborting, where libcurl's would mislead
    bool sawResponse = false;
    bool statusChecked = false;
    Clock::time_point lastActivity;
    Clock::time_point lastReport;
    char curlError[CURL_ERROR_SIZE] = {};

    std::string Failed(const std::string& reason) const {
        return "Could not download " + url + ": " + reason;
    }

    std::string StatusFailure(long code) const {
        return Failed(statusLine.empty() ? "status " + std::to_string(code) : statusLine);
    }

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
            ++owner->handlerDepth_;
            call(*owner);
            --owner->handlerDepth_;
            if (last) finished = true;
        });
        return true;
    }

    // Hands the position reached to the UI thread; false when the handler asked to end the transfer.
    bool ReportProgress(UrlGrabber& sender) {
        bool keepGoing = true;
        reported = received;
        if (sender.OnProgress) sender.OnProgress(sender, received, total, url, keepGoing);
        if (!keepGoing) stop = true;
        return keepGoing;
    }

    long ResponseCode() const {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    void Run(CURLM* multi);
    bool Configure(CURLU* address);
    CURLcode Perform(CURLM* multi);
    void Finish(CURLcode result, long responseCode, long osError);
};

namespace {

using Transfer = UrlGrabber::Transfer;

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    t.lastActivity = Clock::now();
    t.sawResponse = true;
    if (StartsWithNoCase(line, "http/")) {
        // A new response begins: the first one, or the one a redirect led to.
        const std::string status = Trim(line);
        const auto space = status.find(' ');
        t.statusLine = space == std::string::npos ? status : status.substr(space + 1);
        t.total = 0;
    } else if (StartsWithNoCase(line, "content-length:")) {
        const std::string value = Trim(line.substr(15));
        const std::int64_t length = ParseLength(value);
        if (length < 0) {
            t.failure = t.Failed("the server announced a length that is not a number (\"" + value + "\")");
            return 0;
        }
        t.total = length;
    }
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.stop) return 0;
    t.lastActivity = Clock::now();

    // An error page is not what was asked for: refuse it before keeping a byte.
    if (!t.statusChecked) {
        t.statusChecked = true;
        if (const long code = t.ResponseCode(); !IsSuccess(code)) {
            t.failure = t.StatusFailure(code);
            return 0;
        }
    }
    if (t.mode == platform::OutputMode::omFile) {
        std::string error;
        if (!t.fileSlot->Write(data, length, error)) {
            t.failure = error;
            return 0;
        }
    } else {
        t.body.append(data, length);
    }
    t.received += static_cast<std::int64_t>(length);

    if (t.received - t.reported >= kBlockSize || t.lastActivity - t.lastReport >= kProgressInterval) {
        t.lastReport = t.lastActivity;
        t.Deliver([&](UrlGrabber& sender) { t.ReportProgress(sender); });
    }
    return t.stop ? 0 : length;
}

int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop ? 1 : 0;
}

}  // namespace

bool UrlGrabber::Transfer::Configure(CURLU* address) {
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
    std::string fileError;
    if (mode == platform::OutputMode::omFile && !fileSlot->Open(fileName, fileError)) {
        failure = fileError;
        Finish(CURLE_OK, 0, 0);
        return;
    }

    easy = curl_easy_init();
    CURLU* address = curl_url();
    // A reload that bypasses caches; no Accept header, no Referer.
    curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
    headers = curl_slist_append(headers, "Accept:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const CURLcode result = Configure(address) ? Perform(m) : CURLE_OK;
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
    lastActivity = lastReport = Clock::now();
    for (;;) {
        int running = 0;
        curl_multi_perform(m, &running);
        if (running == 0 || stop) break;

        // Until the server answers, the connection's own time counts too.
        const milliseconds limit = sawResponse ? stallTimeout : connectTimeout + stallTimeout;
        const auto idle = std::chrono::duration_cast<milliseconds>(Clock::now() - lastActivity);
        if (idle >= limit) {
            failure = Failed(sawResponse ? "the server sent nothing for " + DescribeDuration(stallTimeout)
                                         : "the server did not answer within " + DescribeDuration(limit));
            break;
        }
        const auto wait = std::min(limit - idle, kLongestPoll);
        curl_multi_poll(m, nullptr, 0, static_cast<int>(wait.count()), nullptr);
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

void UrlGrabber::Transfer::Finish(CURLcode result, long responseCode, long osError) {
    std::string error = failure;
    if (error.empty() && !stop && result != CURLE_OK) {
        std::string reason = curlError[0] != '\0' ? curlError : curl_easy_strerror(result);
        // libcurl's text for a failed connection leaves out the system's own reason.
        if (osError != 0) reason += " (" + std::string(std::strerror(static_cast<int>(osError))) + ")";
        error = Failed(reason);
    }
    // A response without a body never reached OnBody, so its status is checked here as well.
    if (error.empty() && !stop && !IsSuccess(responseCode)) error = StatusFailure(responseCode);

    if (stop || !error.empty()) {
        // Nothing of a failed or stopped transfer stays on disk, by the time anyone hears of it.
        fileSlot->Discard();
    }
    if (stop) {
        // Stopped: nothing more is delivered.
    } else if (!error.empty()) {
        Deliver([&](UrlGrabber& sender) {
            if (sender.OnError) sender.OnError(sender, error);
        }, true);
    } else {
        // The last progress and the done event go over in one hand-over. The file is kept only
        // once the progress handler has let the transfer go on.
        Deliver([&](UrlGrabber& sender) {
            if (received != reported && !ReportProgress(sender)) return;
            const Response response{finalUrl, responseCode};
            if (mode == platform::OutputMode::omStream) {
                if (sender.OnDoneStream) sender.OnDoneStream(sender, body, received, url, response);
                return;
            }
            std::string writeError;
            if (!fileSlot->Commit(writeError)) {
                if (sender.OnError) sender.OnError(sender, writeError);
            } else if (sender.OnDoneFile) {
                sender.OnDoneFile(sender, fileName, received, url, response);
            }
        }, true);
        fileSlot->Discard();  // when the handler ended the transfer, or the process is stopping
    }
}

struct UrlGrabber::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<Transfer> next;
    std::atomic<bool> hasNext{false};  // `next` is set; read without the lock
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
            // A run of files starts the next transfer right after the last one's done event.
            SpinBriefly([&] { return self->hasNext.load(std::memory_order_acquire); });
            {
                std::unique_lock lock(self->mutex);
                self->wake.wait(lock, [&] { return self->next || self->quit; });
                if (!self->next) break;
                t = std::move(self->next);
                self->hasNext = false;
            }
            t->fileSlot = &self->file;
            t->Run(multi);
            t->finished = true;
            t->queue->notify();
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
    // return; it ends by itself afterwards, holding everything it needs.
    if (handlerDepth_ > 0) {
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
    auto t = std::make_shared<Transfer>();
    t->owner = this;
    t->queue = &queue_;
    t->transferUrl = TransferUrl(url_);
    t->url = Url();
    t->agent = agent_;
    t->fileName = fileName_;
    t->mode = outputMode_;
    t->port = port_;
    t->connectTimeout = connectTimeout_;
    t->stallTimeout = stallTimeout_;
    transfer_ = t;
    if (!worker_) {
        worker_ = std::make_shared<Worker>();
        worker_->thread = std::thread(Worker::Loop, worker_);
    }
    {
        std::lock_guard lock(worker_->mutex);
        worker_->next = std::move(t);
        worker_->hasNext = true;
    }
    worker_->wake.notify_all();
}

void UrlGrabber::Stop() {
    if (!transfer_) return;
    const auto t = std::move(transfer_);
    t->stop = true;
    t->Wake();
    if (handlerDepth_ > 0) {
        // Called from inside one of this transfer's own handlers: the worker waits for that handler
        // to return, so it cannot be waited for here. The transfer ends without delivering more.
        t->released = true;
        return;
    }
    queue_.runUntil([&t] { return t->finished.load(); });
}

}  // namespace platform

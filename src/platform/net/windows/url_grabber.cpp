// The downloader on WinINet, the system's own HTTP client: the transfers of one instance on a
// worker thread of their own, their events handed to the UI thread. The HTTP exchange itself is in
// wininet_exchange.cpp.
#include "platform/net/url_grabber.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/net/output_sink.h"
#include "platform/net/response_rules.h"
#include "platform/net/windows/wininet_exchange.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The worker waits for every event it hands to the UI thread, so progress goes over once per block
// of the body, or once per interval while the body trickles in, and with the last byte together
// with the done event.
constexpr std::int64_t kBlockSize = 512 * 1024;
constexpr milliseconds kProgressInterval{100};
// The longest the worker sleeps before it looks at the clock again for a stalled server (shorter
// when the stall timeout is short).
constexpr milliseconds kLongestPoll{1000};

}  // namespace

// Everything one run of the worker needs. The settings are copied at Start, so the worker never
// reads the instance's fields; the instance and the worker share the transfer.
struct UrlGrabber::Transfer {
    UrlGrabber* owner = nullptr;
    UiQueue* queue = nullptr;
    wininet::Exchange::Settings settings;  // the request's
    std::string url;  // as the instance reads it back: events and messages name this one
    std::string fileName;
    platform::OutputMode mode = platform::OutputMode::omStream;
    std::shared_ptr<BodyCheck> check;
    ResponseRules rules;

    explicit Transfer(ResponseRules responseRules) : rules(std::move(responseRules)) {}
    ~Transfer() { ::CloseHandle(wake); }

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    // The instance let go of this worker without waiting for it (Start or destruction from inside
    // one of its own handlers); calls already queued then must not touch the instance.
    std::atomic<bool> released{false};
    // Set by Stop; the worker waits on it beside WinINet's completions.
    HANDLE wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);

    // Worker-only state.
    std::unique_ptr<OutputSink> output;
    long status = 0;
    std::int64_t reported = 0;   // the position the last progress event gave
    bool abandoned = false;      // a progress handler cleared Continue, or threw
    std::string handlerFailure;  // what a throwing handler said
    std::string finalUrl;
    std::string failure;  // why the transfer ended early
    Clock::time_point lastReport;

    std::string Failed(const std::string& reason) const { return rules.Failed(reason); }

    void Wake() { ::SetEvent(wake); }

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

    void Run();
    bool TakeBody(const char* data, std::size_t length);
    std::string ErrorOf();
    void Finish();
};

// Writes a piece of the body and hands progress over; false ends the transfer.
bool UrlGrabber::Transfer::TakeBody(const char* data, std::size_t length) {
    if (!output->Write(data, length, failure)) return false;
    const Clock::time_point now = Clock::now();
    if (rules.Received() - reported >= kBlockSize || now - lastReport >= kProgressInterval) {
        lastReport = now;
        Deliver([this](UrlGrabber& sender) { ReportProgress(sender); });
    }
    return !stop && !abandoned;
}

void UrlGrabber::Transfer::Run() {
    if (stop) return;
    if (output->Open(failure)) {
        lastReport = Clock::now();
        wininet::Exchange exchange(settings, rules, stop, wake);
        const bool whole = exchange.Run([this](const char* data, std::size_t length) { return TakeBody(data, length); });
        if (!whole && failure.empty()) failure = exchange.Failure();
        status = exchange.Status();
        finalUrl = exchange.Redirected() ? exchange.ReachedUrl() : url;
        // The exchange lets go of its handles here, before the last event, so that the worker is
        // free once its handler returns.
    }
    Finish();
}

// The first reason the transfer failed, or "" when it succeeded.
std::string UrlGrabber::Transfer::ErrorOf() {
    if (!failure.empty()) return failure;
    if (abandoned) return handlerFailure.empty() ? Failed("the transfer was cancelled") : handlerFailure;
    // A response without a body never reached the body rules, so its status is checked here, and
    // a body cut short ends like a whole one but for the length that was announced.
    if (!rules.TakeEnd(status)) return rules.Failure();
    std::string error;
    if (!output->Keep(error)) return error;
    return {};
}

void UrlGrabber::Transfer::Finish() {
    if (stop) {
        // Stopped: nothing stays on disk and nothing more is delivered.
        output->Discard();
        return;
    }
    const std::string error = ErrorOf();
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
        const Response response{finalUrl, status};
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
            t->Run();
            t->finished = true;
            // A released transfer has nobody waiting for it, and its instance, and the queue that
            // instance used, may be gone already.
            if (!t->released) t->queue->notify();
        }
    }
};

UrlGrabber::UrlGrabber(UiQueue& queue) : queue_(queue) {}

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
    t->settings.address = url_;
    t->settings.port = port_;
    t->settings.agent = agent_;
    t->settings.connectTimeout = connectTimeout_;
    // WinINet's own wait on the network outlasts the rules, which are looked at at least once a
    // second, so that the rules give the reason; it still ends a call that was let go.
    t->settings.socketTimeout = connectTimeout_ + stallTimeout_ + kLongestPoll;
    t->settings.pollInterval = std::min(kLongestPoll, std::max(stallTimeout_ / 8, milliseconds(10)));
    t->url = Url();
    t->fileName = fileName_;
    t->mode = outputMode_;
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

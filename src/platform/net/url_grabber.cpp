#include "platform/net/url_grabber.h"

#include <algorithm>

#include "platform/net/transfer.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// The longest the worker sleeps before it looks at the clock again for a stalled server (shorter
// when the stall timeout is short).
constexpr milliseconds kLongestPoll{1000};

}  // namespace

UrlGrabber::UrlGrabber(UiQueue& queue) : queue_(queue) {}

UrlGrabber::~UrlGrabber() {
    Stop();
    if (!worker_) return;
    worker_->monitor.Notify([&] { worker_->quit = true; });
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

ServerLogin UrlGrabber::Login() const {
    ServerLogin login;
    login.server_ = url_;
    return login;
}

bool UrlGrabber::Running() const { return transfer_ && !transfer_->finished; }

void UrlGrabber::Start() {
    Stop();
    if (!worker_) {
        worker_ = std::make_shared<Worker>();
        worker_->thread = std::thread(Worker::Loop, worker_);
    }
    auto t = std::make_shared<Transfer>(
        *this, ResponseRules(Url(), {maxSize_, tooLargeReason_, connectTimeout_, stallTimeout_}));
    t->request.address = url_;
    LendCredentials(login_.server_, t->request.address);
    t->request.port = port_;
    t->request.agent = agent_;
    t->request.direct = proxyMode_ == platform::ProxyMode::pmNoProxy;
    t->request.connectTimeout = connectTimeout_;
    t->request.stallTimeout = stallTimeout_;
    t->request.pollInterval = std::min(kLongestPoll, std::max(stallTimeout_ / 8, milliseconds(10)));
    t->url = Url();
    t->fileName = fileName_;
    t->mode = outputMode_;
    t->check = std::move(bodyCheck_);
    t->exchange = worker_->exchange;
    transfer_ = t;
    worker_->monitor.Notify([&] { worker_->next = std::move(t); });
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
    queue_.RunUntil([&t] { return t->finished.load(); });
}

}  // namespace platform

#include "platform/net/url_grabber.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/net/transfer.h"

namespace platform {
namespace {

using std::chrono::milliseconds;

// The longest the worker sleeps before it looks at the clock again for a stalled server (shorter
// when the stall timeout is short).
constexpr milliseconds kLongestPoll{1000};

// A value the server gave may be sent back only as the one head line it was: a line break in it
// would let it add lines of its own to the request.
bool FitsOneLine(const std::string& value) {
    return std::none_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The head lines that ask for the body only if it changed since the copy `validators` describe.
std::vector<std::string> ConditionalHeaders(const Validators& validators) {
    std::vector<std::string> lines;
    if (!validators.etag.empty() && FitsOneLine(validators.etag)) lines.push_back("If-None-Match: " + validators.etag);
    if (!validators.lastModified.empty() && FitsOneLine(validators.lastModified))
        lines.push_back("If-Modified-Since: " + validators.lastModified);
    return lines;
}

}  // namespace

UrlGrabber::UrlGrabber(NetworkContext& network, UiQueue& queue) : queue_(queue), hosts_(network.Hosts()) {}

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

Result<> UrlGrabber::SetUrl(std::string_view text) {
    if (Running()) return Failure{FailureKind::kOther, {}, "The grabber is not stopped, you cannot change its URL."};
    url_ = SplitUrl(text);
    return {};
}

ServerLogin UrlGrabber::Login() const {
    ServerLogin login;
    login.server_ = url_;
    return login;
}

bool UrlGrabber::Running() const { return transfer_ && !transfer_->finished; }

void UrlGrabber::Start() {
    Stop();
    lastFailure_ = {};
    if (!worker_) {
        worker_ = std::make_shared<Worker>();
        worker_->thread = std::thread(Worker::Loop, worker_);
    }
    ResponseRules rules(Url(),
                        {maxSize_, tooLargeReason_, connectTimeout_, stallTimeout_, floorRate_, floorWindow_, maxTime_});
    std::vector<std::string> conditions = ConditionalHeaders(std::exchange(validators_, {}));
    if (!conditions.empty()) rules.AcceptNotModified();
    auto t = std::make_shared<Transfer>(*this, std::move(rules));
    t->request.address = url_;
    t->request.headers = std::move(conditions);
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
    t->policy = retryPolicy_;
    t->maxTime = maxTime_;
    t->host = HostKey(url_, port_);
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

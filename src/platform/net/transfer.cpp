#include "platform/net/transfer.h"

#include <random>
#include <thread>

#include "platform/net/retry_rules.h"

namespace platform {
namespace {

// The worker waits for every event it hands to the UI thread, so progress goes over once per block
// of the body (the clients pass the body on in pieces of 16 to 64 KiB, far too often), or once per
// interval while the body trickles in, and with the last byte together with the done event.
constexpr std::int64_t kBlockSize = 512 * 1024;
constexpr std::chrono::milliseconds kProgressInterval{100};

// Where between half the back-off and all of it this try comes back, in [0, 1).
double Jitter() {
    thread_local std::minstd_rand generator(static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^
        static_cast<long long>(std::hash<std::thread::id>()(std::this_thread::get_id()))));
    return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

}  // namespace

UrlGrabber::Transfer::Transfer(UrlGrabber& instance, ResponseRules responseRules)
    : owner(&instance), queue(&instance.queue_), hosts(instance.hosts_), rules(responseRules), initialRules_(std::move(responseRules)) {}

void UrlGrabber::Transfer::Run(AtomicFile& file) {
    if (stop) return;
    if (maxTime > std::chrono::milliseconds(0)) deadline_ = Clock::now() + maxTime;
    ExchangeOutcome outcome;
    Verdict verdict;
    for (int retriesDone = 0;; ++retriesDone) {
        verdict = Attempt(file, retriesDone, outcome);
        if (stop || !verdict || !AwaitRetry(retriesDone, *verdict, outcome)) break;
    }
    // A handler that failed while the transfer waited to try again has the last word.
    if (abandoned_) verdict = VerdictOf(outcome);
    Finish(outcome, std::move(verdict));
}

UrlGrabber::Transfer::Verdict UrlGrabber::Transfer::Attempt(AtomicFile& file, int retriesDone, ExchangeOutcome& outcome) {
    // Everything starts over: the rules, the file, the check and the progress.
    outcome = {};
    rules = initialRules_;
    if (deadline_) rules.EndBy(*deadline_);
    failure_.reset();
    block_.reset();
    reported_ = 0;
    if (output_) output_->Discard();
    output_ = mode == platform::OutputMode::omFile ? std::make_unique<OutputSink>(file, fileName, check)
                                                   : std::make_unique<OutputSink>(check);
    if (check && retriesDone > 0) check->Reset();
    // An address the downloader does not speak to ends here: no look-up, no request, no file.
    if (const std::string refused = RefusedAddress(request.address); !refused.empty()) {
        failure_ = rules.Failed(refused);
        return failure_;
    }
    if (!slot_.Take(*hosts, host, stop)) return std::nullopt;  // stopped while waiting for the host
    if (const Result<> opened = output_->Open(); !opened) {
        failure_ = opened.failure();
    } else {
        lastReport_ = Clock::now();
        outcome = exchange->Run(request, rules, stop,
                                [this](const char* data, std::size_t length) { return TakeBody(data, length); });
        // The exchange has let go of its request by now, so that the worker is free once the last
        // event's handler returns.
    }
    Verdict verdict = VerdictOf(outcome);
    const long refusedStatus = rules.RefusedStatus();
    if (refusedStatus == 429 || refusedStatus == 503) slot_.ReportBusy();
    // Told before the slot is let go, so that no request waiting for it slips into the block.
    if (outcome.turnedAway) {
        block_ = slot_.ReportTurnedAway();
    } else if (outcome.status != 0) {
        slot_.ReportAnswered();
    }
    slot_.Release();
    return verdict;
}

bool UrlGrabber::Transfer::AwaitRetry(int retriesDone, const Failure& verdict, const ExchangeOutcome& outcome) {
    // The body, its file or a handler failed it: another try would fail the same way.
    if (failure_ || abandoned_) return false;
    if (block_) return AwaitArchiveBlock(retriesDone, verdict, *block_);
    const AttemptFailure failure{rules.RefusedStatus(), rules.Transient() || outcome.connectionFailed,
                                 rules.RetryAfter()};
    const RetryStep step = NextStep(policy, retriesDone, failure, Jitter());
    if (step.kind == RetryStep::Kind::kGiveUp) return false;
    // A try that could only begin after the file's time is up is not made: the failure that came
    // last says more than the limit would.
    if (deadline_ && Clock::now() + step.wait >= *deadline_) return false;
    // The pause a server asks for holds for every request to it; the next attempt waits for it
    // when it takes its slot, like any other request to that server.
    if (step.kind == RetryStep::Kind::kRetryAfter) hosts->PauseHost(host, step.wait);
    DeliverEvent([&](UrlGrabber& sender) {
        sender.lastFailure_ = verdict;
        if (sender.OnRetry)
            sender.OnRetry(sender, step.wait, verdict.Text(),
                           step.kind == RetryStep::Kind::kRetryAfter ? RetryCause::kServerAsked : RetryCause::kBackOff);
    });
    if (stop || abandoned_) return false;
    return step.kind != RetryStep::Kind::kBackOff || hosts->SleepUnlessStopped(step.wait, stop);
}

// An archive that turns connections away keeps doing so until its block is over, and counts any
// attempt meanwhile against the client: the block is waited out, back-off or not, as one of the
// tries the policy allows.
bool UrlGrabber::Transfer::AwaitArchiveBlock(int retriesDone, const Failure& verdict, std::chrono::milliseconds block) {
    if (retriesDone >= policy.retries || block > policy.longestWait) return false;
    if (deadline_ && Clock::now() + block >= *deadline_) return false;
    DeliverEvent([&](UrlGrabber& sender) {
        sender.lastFailure_ = verdict;
        if (sender.OnRetry) sender.OnRetry(sender, block, verdict.Text(), RetryCause::kArchiveBlock);
    });
    // The next attempt waits for the block's end when it takes its slot, like every request to
    // that host; Stop ends that wait.
    return !stop && !abandoned_;
}

void UrlGrabber::Transfer::DeliverEvent(const std::function<void(UrlGrabber&)>& call) { Deliver(call, Ending::kMore); }

void UrlGrabber::Transfer::DeliverFinal(const std::function<void(UrlGrabber&)>& call) { Deliver(call, Ending::kFinal); }

void UrlGrabber::Transfer::Deliver(const std::function<void(UrlGrabber&)>& call, Ending ending) {
    if (stop) return;
    queue->Invoke([this, &call, ending] {
        if (released) return;
        const std::shared_ptr<int> depth = owner->handlerDepth_;
        ++*depth;
        try {
            call(*owner);
        } catch (const std::exception& e) {
            HandlerFailed(e.what(), ending);
        } catch (...) {
            HandlerFailed("a handler failed", ending);
        }
        --*depth;  // through the shared count: the handler may have destroyed the instance
        if (ending == Ending::kFinal) finished = true;
    });
}

// A handler threw. Its transfer ends with an error event: now, when the failed handler was the
// last event's, or once the worker has seen the request to end.
void UrlGrabber::Transfer::HandlerFailed(const std::string& what, Ending ending) {
    handlerFailure_ = rules.Failed(what);
    abandoned_ = true;
    if (ending != Ending::kFinal || released) return;
    owner->lastFailure_ = *handlerFailure_;
    try {
        if (owner->OnError) owner->OnError(*owner, handlerFailure_->Text());
    } catch (...) {
        // Nothing is left to report it to.
    }
}

// Hands the position reached to the UI thread; false when the handler asked to end the transfer.
bool UrlGrabber::Transfer::ReportProgress(UrlGrabber& sender) {
    bool keepGoing = true;
    reported_ = rules.Received();
    if (sender.OnProgress) sender.OnProgress(sender, reported_, rules.Total(), url, keepGoing);
    if (!keepGoing) abandoned_ = true;
    return keepGoing;
}

// Writes a piece of the body, which the rules have taken, and hands progress over; false ends the
// transfer.
bool UrlGrabber::Transfer::TakeBody(const char* data, std::size_t length) {
    if (stop) return false;
    if (const Result<> written = output_->Write(data, length); !written) {
        failure_ = written.failure();
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (rules.Received() - reported_ >= kBlockSize || now - lastReport_ >= kProgressInterval) {
        lastReport_ = now;
        DeliverEvent([this](UrlGrabber& sender) { ReportProgress(sender); });
    }
    return !stop && !abandoned_;
}

// The first reason the attempt failed, or nothing when it succeeded. The body's own failures come
// first: the exchange only saw that its sink refused.
UrlGrabber::Transfer::Verdict UrlGrabber::Transfer::VerdictOf(const ExchangeOutcome& outcome) {
    if (failure_) return failure_;
    if (abandoned_) return handlerFailure_ ? handlerFailure_ : rules.Failed("the transfer was cancelled");
    if (outcome.failure) return outcome.failure;
    // A response without a body never reached the body rules, so its status is checked here, and
    // a body cut short may end like a whole one but for the length that was announced.
    if (!rules.TakeEnd(outcome.status)) return rules.Failing();
    return std::nullopt;
}

void UrlGrabber::Transfer::Finish(const ExchangeOutcome& outcome, Verdict error) {
    if (stop) {
        // Stopped: nothing stays on disk and nothing more is delivered.
        output_->Discard();
        return;
    }
    // A 304 said the copy the caller has is current: there is no body to keep, and the file
    // already in place stays as it is.
    if (!error && outcome.status != 304) {
        if (const Result<> kept = output_->Keep(); !kept) error = kept.failure();
    }
    // Nothing of a failed transfer stays on disk, by the time anyone hears of it.
    output_->Discard();
    if (error) {
        const std::string text = error->Text();
        DeliverFinal([&](UrlGrabber& sender) {
            sender.lastFailure_ = *error;
            try {
                if (sender.OnError) sender.OnError(sender, text);
            } catch (...) {
                // An error handler that fails has nobody left to tell.
            }
        });
        return;
    }
    DeliverDone(outcome);
}

void UrlGrabber::Transfer::DeliverDone(const ExchangeOutcome& outcome) {
    // The last progress and the done event go over in one hand-over.
    Response response;
    response.finalUrl = outcome.reachedUrl.empty() ? url : outcome.reachedUrl;
    response.status = outcome.status;
    response.etag = rules.ETag();
    response.lastModified = rules.LastModified();
    response.contentType = rules.ContentType();
    DeliverFinal([&](UrlGrabber& sender) {
        // A progress handler that asks to end the transfer ends it as a failed handler does.
        if (rules.Received() != reported_ && !ReportProgress(sender))
            return HandlerFailed("the transfer was cancelled", Ending::kFinal);
        if (released) return;  // the progress handler stopped or destroyed its instance
        sender.lastFailure_ = {};  // a retry's, which the transfer got past
        if (mode == platform::OutputMode::omStream) {
            if (sender.OnDoneStream) sender.OnDoneStream(sender, output_->Body(), rules.Received(), url, response);
        } else if (sender.OnDoneFile) {
            sender.OnDoneFile(sender, fileName, rules.Received(), url, response);
        }
    });
}

UrlGrabber::Worker::Worker() : exchange(MakeExchange()) {}

void UrlGrabber::Worker::Loop(const std::shared_ptr<Worker>& self) {
    for (;;) {
        const std::shared_ptr<Transfer> t =
            self->monitor.Await([&] { return self->next || self->quit; }, [&] { return std::move(self->next); });
        if (!t) break;
        t->Run(self->file);
        // A transfer that delivered its last event was marked finished on the UI thread, where
        // nothing needs waking for it. A stopped one is waited for by Stop. A released one has
        // nobody waiting for it, and its instance, and the queue that instance used, may be gone
        // already.
        if (!t->finished.exchange(true) && !t->released) t->queue->Notify();
    }
}

}  // namespace platform

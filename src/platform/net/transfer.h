// One transfer of a downloader instance, and the worker thread that runs an instance's transfers
// one after another. The same on every system: only the HTTP exchange itself is the system's
// (exchange.h).
//
// The transfer hands each of its events to the UI thread and waits until the handler has returned;
// a handler may stop, restart or destroy its own instance, after which the transfer delivers
// nothing more and the worker finishes by itself.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/files/atomic_file.h"
#include "platform/net/exchange.h"
#include "platform/handoff/monitor.h"
#include "platform/net/host_gate.h"
#include "platform/net/output_sink.h"
#include "platform/net/response_rules.h"
#include "platform/net/url_grabber.h"

namespace platform {

// Everything one run of the worker needs. The settings are copied at Start, so the worker never
// reads the instance's fields; the instance and the worker share the transfer.
struct UrlGrabber::Transfer {
    using Clock = std::chrono::steady_clock;

    Transfer(UrlGrabber& owner, ResponseRules rules);

    UrlGrabber* const owner;
    UiQueue* const queue;
    // The instance's, kept for as long as the worker may still hold one of their slots.
    const std::shared_ptr<HostGates> hosts;
    ExchangeRequest request;
    std::string url;  // as the instance reads it back: events and messages name this one
    std::string fileName;
    platform::OutputMode mode = platform::OutputMode::omStream;
    std::shared_ptr<BodyCheck> check;
    RetryPolicy policy;
    std::chrono::milliseconds maxTime{0};  // 0: no limit
    std::string host;  // the server's key in the host gate
    ResponseRules rules;  // the current attempt's
    std::shared_ptr<Exchange> exchange;  // the worker's; Stop wakes it

    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    // The instance let go of this worker without waiting for it (Start or destruction from inside
    // one of its own handlers); calls already queued then must not touch the instance.
    std::atomic<bool> released{false};

    // The worker's thread: runs the exchange and delivers the transfer's last event.
    void Run(AtomicFile& file);
    // Any thread, after raising `stop`: a transfer under way, or waiting, ends promptly.
    void Wake() {
        exchange->Wake();
        hosts->WakeWaiters();
    }

private:
    // Runs `call` with the instance on the UI thread and waits for it, unless the transfer has been
    // stopped. DeliverFinal marks the transfer finished as soon as its handler returns, so that
    // the UI thread need not wait for the worker to wake up once more before it starts the next.
    void DeliverEvent(const std::function<void(UrlGrabber&)>& call);
    void DeliverFinal(const std::function<void(UrlGrabber&)>& call);
    enum class Ending { kMore, kFinal };
    void Deliver(const std::function<void(UrlGrabber&)>& call, Ending ending);
    void HandlerFailed(const std::string& what, Ending ending);

    bool TakeBody(const char* data, std::size_t length);
    bool ReportProgress(UrlGrabber& sender);
    // A transfer's verdict: nothing when it succeeded, else why it failed.
    using Verdict = std::optional<Failure>;
    // One attempt, with a slot of its host, and its verdict.
    Verdict Attempt(AtomicFile& file, int retriesDone, ExchangeOutcome& outcome);
    // After a failed attempt: waits, when it is to be tried again, and says so; false otherwise.
    bool AwaitRetry(int retriesDone, const Failure& verdict, const ExchangeOutcome& outcome);
    bool AwaitArchiveBlock(int retriesDone, const Failure& verdict, std::chrono::milliseconds block);
    Verdict VerdictOf(const ExchangeOutcome& outcome);
    void Finish(const ExchangeOutcome& outcome, Verdict error);
    void DeliverDone(const ExchangeOutcome& outcome);

    const ResponseRules initialRules_;  // each attempt starts with a copy
    std::optional<Clock::time_point> deadline_;  // the end of the time limit, from the first attempt
    HostSlot slot_;  // the current attempt's
    // Worker-only state.
    std::unique_ptr<OutputSink> output_;
    std::int64_t reported_ = 0;   // the position the last progress event gave
    bool abandoned_ = false;      // a progress handler cleared Continue, or threw
    std::optional<Failure> handlerFailure_;  // what a throwing handler said
    std::optional<Failure> failure_;         // why the body could not be kept as it came
    // The block of an archive that turned the last attempt's connection away; none for any other
    // failure, or another host.
    std::optional<std::chrono::milliseconds> block_;
    Clock::time_point lastReport_;
};

struct UrlGrabber::Worker {
    Worker();

    Monitor monitor;  // guards `next` and `quit`
    std::shared_ptr<Transfer> next;
    bool quit = false;
    const std::shared_ptr<Exchange> exchange;
    AtomicFile file;  // one write buffer serves every file of the worker
    std::thread thread;

    // Runs the transfers handed to it, one after another, until told to quit. One thread serves
    // every transfer of an instance, so a run of many small files does not start one per file.
    static void Loop(const std::shared_ptr<Worker>& self);
};

}  // namespace platform

// The HTTP service: one thread waits on every connection that has no complete request head yet
// (new ones, kept ones between requests, slow ones), and a pool of workers answers the requests
// whose heads have come whole. A client that sends its head slowly, or keeps its connection open
// and idle, so costs a socket and never a worker, and its head has a deadline of its own.
#include "platform/net/http_service.h"

#include "platform/net/http_answer.h"
#include "platform/net/http_head.h"
#include "platform/net/stream_sockets.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

namespace ss = stream_sockets;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A whole request head, from its first byte: a client on a handset's network sends one in well
// under a second, so ten leave room for a slow link and none for a client that trickles.
constexpr auto kHeadDeadline = 10s;
// How long a kept connection may wait for its next request; far shorter while the server is busy,
// so that idle connections give way to those with something to ask.
constexpr auto kIdleWait = 5s;
constexpr auto kIdleWaitWhenBusy = 500ms;
// One address holds at most this many connections at once (a handset uses a few); beyond it a new
// one is closed at once. The whole server holds at most kMostConnections, closing the longest
// idle kept connection to make room for a new one.
constexpr std::size_t kMostPerClient = 16;
constexpr std::size_t kMostConnections = 512;
constexpr std::size_t kCrowded = 64;
// What a refused request's target shows in its access line.
constexpr std::size_t kLoggedTarget = 256;

struct Connection {
    ss::Socket socket = ss::kNoSocket;
    std::string client;
    std::string received;  // bytes read and not yet answered: part of a head, or pipelined requests
    Clock::time_point waitingSince;  // since it has waited for a request
    Clock::time_point headSince;     // since the first byte of the head under way, when `received` holds one
};

int MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count()) + 1;
}

HttpResponse Refusal(int status) {
    HttpResponse response;
    response.status = status;
    response.SetBody(std::string(ReasonPhrase(status)) + ".\n", "text/plain; charset=utf-8");
    return response;
}

}  // namespace

struct HttpService::Impl {
    HttpHandler handler;
    HttpLogger logger;
    ss::Socket listener = ss::kNoSocket;
    ss::Socket wakeReader = ss::kNoSocket, wakeWriter = ss::kNoSocket;
    int port = 0;
    std::thread waiter;
    std::vector<std::thread> workers;
    std::atomic<bool> stopping{false};

    std::mutex mutex;  // guards what follows
    std::condition_variable work;
    std::deque<std::unique_ptr<Connection>> ready;      // complete heads, for a worker
    std::vector<std::unique_ptr<Connection>> returned;  // kept connections back from a worker
    std::map<std::string, std::size_t> perClient;
    std::size_t open = 0;
    std::size_t idleWorkers = 0;

    void Wake() {
        const char byte = 1;
        (void)ss::Send(wakeWriter, &byte, 1);
    }

    bool Busy() {
        std::lock_guard<std::mutex> hold(mutex);
        return idleWorkers == 0 || !ready.empty() || open > kCrowded;
    }

    void Release(std::unique_ptr<Connection> connection) {
        ss::Close(connection->socket);
        std::lock_guard<std::mutex> hold(mutex);
        --open;
        if (--perClient[connection->client] == 0) perClient.erase(connection->client);
    }

    void Admit(ss::Socket socket, std::string client, std::vector<std::unique_ptr<Connection>>& waiting) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            const auto it = perClient.find(client);
            if (it != perClient.end() && it->second >= kMostPerClient) {
                ss::Close(socket);
                return;
            }
        }
        bool full = false;
        {
            std::lock_guard<std::mutex> hold(mutex);
            full = open >= kMostConnections;
        }
        if (full) {
            const auto idle = std::min_element(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) {
                return a->received.empty() != b->received.empty() ? a->received.empty()
                                                                  : a->waitingSince < b->waitingSince;
            });
            if (idle == waiting.end() || !(*idle)->received.empty()) {
                ss::Close(socket);
                return;
            }
            Release(std::move(*idle));
            waiting.erase(idle);
        }
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->client = std::move(client);
        connection->waitingSince = Clock::now();
        {
            std::lock_guard<std::mutex> hold(mutex);
            ++open;
            ++perClient[connection->client];
        }
        waiting.push_back(std::move(connection));
    }

    void Dispatch(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard<std::mutex> hold(mutex);
            ready.push_back(std::move(connection));
        }
        work.notify_one();
    }

    // Answers every complete head `connection` holds, in order; false when it is to be closed.
    bool Serve(Connection& connection) {
        for (;;) {
            const HeadExtent extent = MeasureHead(connection.received);
            if (!extent.complete && extent.refusal == 0) return true;
            ParsedHead parsed;
            if (extent.complete) {
                parsed = ParseHead(std::string_view(connection.received).substr(0, extent.length));
                connection.received.erase(0, extent.length);
            } else {
                // Too long to read whole: the access line shows what came of the request line.
                const std::string_view line = std::string_view(connection.received).substr(0, kLongestRequestLine);
                parsed = ParseHead(line.substr(0, line.find_first_of("\r\n")));
                parsed.refusal = extent.refusal;
                parsed.keepAlive = false;
            }
            HttpRequest& request = parsed.request;
            request.client = connection.client;
            if (request.target.size() > kLoggedTarget) request.target = request.target.substr(0, kLoggedTarget) + "...";
            const HttpResponse response = parsed.refusal != 0 ? Refusal(parsed.refusal) : handler(request);
            const bool keep = parsed.keepAlive && !stopping;
            std::int64_t sent = 0;
            const bool whole =
                SendAnswer(connection.socket, request, response, keep, request.method == "HEAD", stopping, sent);
            logger(request, response.status, sent);
            if (!whole || !keep) return false;
            connection.waitingSince = connection.headSince = Clock::now();
        }
    }

    void Work() {
        for (;;) {
            std::unique_ptr<Connection> connection;
            {
                std::unique_lock<std::mutex> hold(mutex);
                work.wait(hold, [this] { return stopping || !ready.empty(); });
                if (stopping) break;
                connection = std::move(ready.front());
                ready.pop_front();
                --idleWorkers;
            }
            const bool keep = Serve(*connection);
            {
                std::lock_guard<std::mutex> hold(mutex);
                ++idleWorkers;
                if (keep && !stopping) {
                    returned.push_back(std::move(connection));
                }
            }
            if (connection) Release(std::move(connection));
            else Wake();
        }
    }

    // Reads what has come on `connection`; false when it is closed.
    bool Receive(Connection& connection) {
        char buffer[16 * 1024];
        const long n = ss::Receive(connection.socket, buffer, sizeof buffer);
        if (n == ss::kWouldWait) return true;
        if (n <= 0) return false;
        if (connection.received.empty()) connection.headSince = Clock::now();
        connection.received.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    // A head that did not come whole in time: the client is told so, if it listens, and the
    // connection closed.
    void RefuseLate(std::unique_ptr<Connection> connection) {
        ParsedHead parsed = ParseHead(std::string_view(connection->received).substr(
            0, std::min(connection->received.find_first_of("\r\n"), kLongestRequestLine)));
        parsed.request.client = connection->client;
        if (parsed.request.target.size() > kLoggedTarget)
            parsed.request.target = parsed.request.target.substr(0, kLoggedTarget) + "...";
        const std::string answer = "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)ss::Send(connection->socket, answer.data(), answer.size());
        logger(parsed.request, 408, 0);
        Release(std::move(connection));
    }

    // The connections that workers have handed back, kept for their next request.
    void TakeReturned(std::vector<std::unique_ptr<Connection>>& waiting) {
        std::lock_guard<std::mutex> hold(mutex);
        for (auto& connection : returned) waiting.push_back(std::move(connection));
        returned.clear();
    }

    // Hands every connection with a complete head to a worker and closes the late ones; returns
    // the earliest deadline among those left waiting, or `next` when that comes first.
    Clock::time_point DispatchOrClose(std::vector<std::unique_ptr<Connection>>& waiting, Clock::time_point now,
                                      Clock::time_point next) {
        const bool busy = Busy();
        for (std::size_t i = 0; i < waiting.size();) {
            Connection& c = *waiting[i];
            const HeadExtent extent = MeasureHead(c.received);
            const auto deadline =
                !c.received.empty() ? c.headSince + kHeadDeadline : c.waitingSince + (busy ? kIdleWaitWhenBusy : kIdleWait);
            if (extent.complete || extent.refusal != 0) {
                Dispatch(std::move(waiting[i]));
            } else if (deadline <= now) {
                if (c.received.empty()) Release(std::move(waiting[i]));
                else RefuseLate(std::move(waiting[i]));
            } else {
                next = std::min(next, deadline);
                ++i;
                continue;
            }
            waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return next;
    }

    void DrainWakeups() {
        char drain[256];
        while (ss::Receive(wakeReader, drain, sizeof drain) > 0) {
        }
    }

    // Reads what has come on each connection `watches` found ready (from `first` on, in the order
    // of `waiting`), closing those whose clients have gone. Backwards, so that an index of
    // `watches` still matches `waiting` after a removal.
    void ReadReady(std::vector<std::unique_ptr<Connection>>& waiting, const std::vector<ss::Watch>& watches,
                   std::size_t first) {
        for (std::size_t i = waiting.size(); i-- > 0;) {
            if (!watches[first + i].ready) continue;
            if (!Receive(*waiting[i])) {
                Release(std::move(waiting[i]));
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }

    // Takes the connections waiting on the listener, a bounded number at a time.
    void AcceptWaiting(std::vector<std::unique_ptr<Connection>>& waiting, Clock::time_point& listenPausedUntil) {
        for (int taken = 0; taken < 64; ++taken) {
            std::string client;
            int error = 0;
            const ss::Socket socket = ss::Accept(listener, client, error);
            // Out of descriptors, say: no new connection for a moment, rather than a busy loop
            // over a listener that stays ready.
            if (error != 0) listenPausedUntil = Clock::now() + 100ms;
            if (socket == ss::kNoSocket) break;
            Admit(socket, std::move(client), waiting);
        }
    }

    void WaitForHeads() {
        std::vector<std::unique_ptr<Connection>> waiting;
        auto listenPausedUntil = Clock::time_point{};
        while (!stopping) {
            TakeReturned(waiting);
            const auto now = Clock::now();
            auto next = DispatchOrClose(waiting, now, now + 1h);
            std::vector<ss::Watch> watches{{wakeReader, false, false}};
            const bool listening = now >= listenPausedUntil;
            if (listening) watches.push_back({listener, false, false});
            else next = std::min(next, listenPausedUntil);
            for (const auto& connection : waiting) watches.push_back({connection->socket, false, false});
            ss::Wait(watches, MillisecondsUntil(next, now));
            if (watches[0].ready) DrainWakeups();
            // Reads first, so that the indices of `watches` still match `waiting`.
            ReadReady(waiting, watches, listening ? 2 : 1);
            if (listening && watches[1].ready) AcceptWaiting(waiting, listenPausedUntil);
        }
        ss::Close(listener);
        listener = ss::kNoSocket;
        for (auto& connection : waiting) Release(std::move(connection));
    }
};

HttpService::HttpService(HttpHandler handler, HttpLogger logger) : impl_(std::make_unique<Impl>()) {
    impl_->handler = std::move(handler);
    impl_->logger = std::move(logger);
}

HttpService::~HttpService() { Stop(); }

HttpService::Failure HttpService::Start(const std::string& address, int port, std::string& reason) {
    Impl& impl = *impl_;
    if (const int code = ss::Listen(address, port, impl.listener, impl.port); code != 0) {
        reason = ss::Reason(code);
        return ss::AddressInUse(code) ? Failure::PortInUse
               : ss::AddressNotAvailable(code) ? Failure::AddressNotAvailable
                                               : Failure::Other;
    }
    if (!ss::MakeWakePair(impl.wakeReader, impl.wakeWriter)) {
        reason = "cannot make the service's wake-up connection";
        ss::Close(impl.listener);
        impl.listener = ss::kNoSocket;
        return Failure::Other;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const std::size_t count = std::max(8u, cores > 1 ? cores - 1 : 1u);
    impl.idleWorkers = count;
    for (std::size_t i = 0; i < count; ++i) impl.workers.emplace_back([&impl] { impl.Work(); });
    impl.waiter = std::thread([&impl] { impl.WaitForHeads(); });
    return Failure::None;
}

int HttpService::Port() const { return impl_->port; }

void HttpService::Stop() {
    Impl& impl = *impl_;
    if (!impl.waiter.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(impl.mutex);
        impl.stopping = true;
    }
    impl.Wake();
    impl.work.notify_all();
    impl.waiter.join();
    for (auto& worker : impl.workers) worker.join();
    impl.workers.clear();
    for (auto& connection : impl.ready) impl.Release(std::move(connection));
    for (auto& connection : impl.returned) impl.Release(std::move(connection));
    impl.ready.clear();
    impl.returned.clear();
    ss::Close(impl.wakeReader);
    ss::Close(impl.wakeWriter);
    impl.wakeReader = impl.wakeWriter = ss::kNoSocket;
}

}  // namespace platform

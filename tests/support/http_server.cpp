// A scripted HTTP/1.x server on loopback; see http_server.h.
//
// Wire format of every reply (normal or faulty):
//   HTTP/1.1 <status> <reason>\r\n          (always "HTTP/1.1", whatever version the request had)
//   Content-Length: <n>\r\n                 (unless noContentLength; <n> verbatim if contentLength)
//   <extra headers, in order>\r\n
//   Connection: close\r\n                   (unless the extra headers already name Connection)
//   \r\n
//   <body>
// after which the server half-closes its side (FIN), reads and discards whatever the client still
// sends until it closes or a short grace period passes, and closes the socket. A request that asks
// for "Connection: keep-alive" and gets a plain reply (no fault, its true length) is answered with
// "Connection: keep-alive" instead, and the connection then waits for the next request.
//
// Threads: one accept thread, one thread per connection. Finished connection threads are joined
// by the accept thread as new connections arrive, and all remaining ones by the destructor. The
// destructor raises a stop flag, raises a wake-up signal that every blocking wait polls alongside
// its socket, notifies the condition variable that trickling connections sleep on, and shuts down
// every open socket, so no thread can stay blocked.
//
// The same source serves POSIX sockets and Winsock; support/socket_shim.h holds the differences.
#include "support/http_server.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

#include "support/socket_shim.h"

namespace testsupport {

namespace {

using namespace sockets;

constexpr std::size_t kMaxHeadBytes = 64 * 1024;
constexpr std::size_t kReadChunk = 16 * 1024;
// How long a finished connection keeps reading (and discarding) what the client still sends
// after the server's FIN, so that closing never turns into a reset that could destroy the reply
// before the client has read it.
constexpr int kLingerMillis = 1000;

// The generated body pattern: a buffer whose length is a multiple of 26, so that byte i of the
// body is pattern[i % 26 + k] for any k that keeps the slice inside the buffer. Sends take
// slices of up to ~256 KiB from it; no per-byte work while streaming.
const std::string& pattern() {
    static const std::string buffer = [] {
        std::string s(26 * 10083, '\0');  // 262,158 bytes
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
        return s;
    }();
    return buffer;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The end of the request head (just past the blank line) in buf, or npos while incomplete.
std::size_t headEnd(const std::string& buf, std::size_t from) {
    const std::size_t end = buf.find("\r\n\r\n", from);
    return end == std::string::npos ? end : end + 4;
}

Request parseRequest(std::string raw) {
    Request req;
    std::string_view rest(raw);
    // Tolerate empty lines before the request line (RFC 9112 section 2.2).
    while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) rest.remove_prefix(1);
    bool first = true;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            std::size_t a = line.find(' ');
            req.method = std::string(line.substr(0, a));
            if (a != std::string_view::npos) {
                std::string_view tail = line.substr(a + 1);
                std::size_t b = tail.rfind(' ');
                if (b == std::string_view::npos) {
                    req.target = std::string(tail);
                } else {
                    req.target = std::string(tail.substr(0, b));
                    req.version = std::string(tail.substr(b + 1));
                }
            }
            continue;
        }
        if (line.empty()) break;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        req.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                 std::string(trim(line.substr(colon + 1))));
    }
    req.raw = std::move(raw);
    return req;
}

Reply notFound() {
    Reply r = Reply::withStatus(404, "Not Found",
                            "<html><head><title>404 Not Found</title></head>"
                            "<body><h1>Not Found</h1></body></html>\n");
    r.headers.emplace_back("Content-Type", "text/html");
    return r;
}

Reply unauthorized() {
    Reply r = Reply::withStatus(401, "Unauthorized", "<html><body><h1>Unauthorized</h1></body></html>\n");
    r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"ota\"");
    return r;
}

}  // namespace

Reply Reply::ok(std::string body) {
    Reply r;
    r.body = std::move(body);
    return r;
}

Reply Reply::withStatus(int code, std::string reason, std::string body) {
    Reply r;
    r.status = code;
    r.reason = std::move(reason);
    r.body = std::move(body);
    return r;
}

Reply Reply::redirect(std::string location, int code) {
    Reply r;
    r.status = code;
    r.reason = "Redirect";
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

std::optional<std::string> Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (iequals(key, name)) return value;
    return std::nullopt;
}

struct HttpServer::Impl {
    struct Conn {
        Socket fd = kNoSocket;  // guarded by Impl::mu; kNoSocket once closed
        std::thread thread;
        std::atomic<bool> done{false};
    };

    Socket listenFd = kNoSocket;
    WakeSignal wake;  // raised once the server stops
    std::uint16_t port = 0;
    std::thread acceptor;

    mutable std::mutex mu;
    mutable std::condition_variable requestsCv;  // a request was recorded
    std::condition_variable stopCv;              // the server is stopping (wakes tricklers)
    bool stopping = false;
    // The replies declared for a target, and the next one to use; the last repeats.
    struct Script {
        std::vector<Reply> replies;
        std::size_t next = 0;
    };
    std::map<std::string, Script> replies;
    std::optional<std::pair<std::size_t, Reply>> refusal;  // refuseBeyond
    std::function<std::optional<Reply>(const Request&)> handler;  // handle
    std::function<Admission()> admission;                         // admit
    // Every request's arrival (+1) and the start of its reply (-1), in order, by target.
    std::vector<std::pair<std::string, int>> flights;
    std::size_t flying = 0;
    std::vector<Request> requests;
    std::list<std::shared_ptr<Conn>> conns;
    std::size_t accepted = 0;

    enum class Wait { Ready, Stopped, Timeout };

    // Waits until fd is readable (or, with POLLOUT, writable), the server stops, or timeoutMs
    // passes (-1: no limit).
    Wait waitReadable(Socket fd, int timeoutMs) const { return waitFor(fd, POLLIN, timeoutMs); }
    Wait waitFor(Socket fd, short events, int timeoutMs) const {
        PollEntry fds[2] = {{fd, events, 0}, {wake.Readable(), POLLIN, 0}};
        for (;;) {
            int n = Poll(fds, 2, timeoutMs);
            if (n < 0) {
                if (Interrupted(LastError())) continue;
                return Wait::Stopped;
            }
            if (n == 0) return Wait::Timeout;
            if (fds[1].revents) return Wait::Stopped;
            return Wait::Ready;
        }
    }

    bool isStopping() {
        std::lock_guard lock(mu);
        return stopping;
    }

    // Sends all of [data, data+len); false when the peer is gone or the server stops. The socket
    // does not block: a client that reads nothing leaves this waiting in poll, which the server's
    // wake-up ends (a send blocked in Winsock would stay blocked whatever happens to its socket).
    bool sendAll(Socket fd, const char* data, std::size_t len) const {
        while (len > 0) {
            long n = SendSome(fd, data, len);
            if (n < 0) {
                const int error = LastError();
                if (Interrupted(error)) continue;
                if (WouldBlock(error) && waitFor(fd, POLLOUT, -1) == Wait::Ready) continue;
                return false;
            }
            data += n;
            len -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Sends body bytes [from, to) of the reply.
    bool sendBody(Socket fd, const Reply& reply, std::uint64_t from, std::uint64_t to) const {
        if (!reply.generatedSize) {
            return sendAll(fd, reply.body.data() + from, static_cast<std::size_t>(to - from));
        }
        const std::string& pat = pattern();
        while (from < to) {
            std::size_t start = static_cast<std::size_t>(from % 26);
            std::size_t len = static_cast<std::size_t>(
                std::min<std::uint64_t>(to - from, pat.size() - start));
            if (!sendAll(fd, pat.data() + start, len)) return false;
            from += len;
        }
        return true;
    }

    // Reads the request head; nullopt when the client went away first, the head is too large,
    // or the server stops. `buf` holds what was read beyond an earlier head on this connection.
    std::optional<std::string> readHead(Socket fd, std::string& buf) {
        char chunk[kReadChunk];
        std::size_t scanned = 0;
        for (;;) {
            if (std::size_t end = headEnd(buf, 0); end != std::string::npos) {
                std::string head = buf.substr(0, end);
                buf.erase(0, end);
                return head;
            }
            if (waitReadable(fd, -1) != Wait::Ready) return std::nullopt;
            long n = ReceiveSome(fd, chunk, sizeof chunk);
            if (n < 0) {
                if (Interrupted(LastError()) || WouldBlock(LastError())) continue;
                return std::nullopt;
            }
            if (n == 0) return std::nullopt;
            buf.append(chunk, static_cast<std::size_t>(n));
            // Restart the scan a little before the old end: the blank line may straddle reads.
            std::size_t end = headEnd(buf, scanned >= 3 ? scanned - 3 : 0);
            if (end != std::string::npos) {
                std::string head = buf.substr(0, end);
                buf.erase(0, end);
                return head;
            }
            scanned = buf.size();
            if (buf.size() > kMaxHeadBytes) return std::nullopt;
        }
    }

    // Reads and discards until the client closes, the server stops or `timeoutMs` passes
    // (-1: no limit).
    void drain(Socket fd, int timeoutMs) {
        char chunk[kReadChunk];
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int left = -1;
            if (timeoutMs >= 0) {
                auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
                if (ms <= 0) return;
                left = static_cast<int>(ms);
            }
            if (waitReadable(fd, left) != Wait::Ready) return;
            long n = ReceiveSome(fd, chunk, sizeof chunk);
            if (n < 0 && (Interrupted(LastError()) || WouldBlock(LastError()))) continue;
            if (n <= 0) return;
        }
    }

    void closeConn(Conn& conn, bool reset) {
        std::lock_guard lock(mu);
        if (conn.fd == kNoSocket) return;
        if (reset) {
            linger lg{1, 0};
            SetOption(conn.fd, SOL_SOCKET, SO_LINGER, lg);
        }
        Close(conn.fd);
        conn.fd = kNoSocket;
    }

    // Half-closes, lets the client read the rest and close, then closes.
    void finish(Conn& conn, Socket fd) {
        ::shutdown(fd, kShutWrite);
        drain(fd, kLingerMillis);
        closeConn(conn, false);
    }

    static std::string head(const Reply& reply, std::uint64_t bodySize, bool keepAlive) {
        std::string h = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        if (!reply.noContentLength) {
            h += "Content-Length: ";
            h += reply.contentLength ? *reply.contentLength : std::to_string(bodySize);
            h += "\r\n";
        }
        bool connection = false;
        for (const auto& [name, value] : reply.headers) {
            h += name + ": " + value + "\r\n";
            if (iequals(name, "Connection")) connection = true;
        }
        if (!connection) h += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        h += "\r\n";
        return h;
    }

    // Sends body bytes [0, limit) in trickle pieces, waiting before each; false when the peer
    // is gone or the server stops.
    bool trickle(Socket fd, const Reply& reply, std::uint64_t limit) {
        for (std::uint64_t sent = 0; sent < limit;) {
            {
                std::unique_lock lock(mu);
                if (stopCv.wait_for(lock, reply.trickleInterval, [&] { return stopping; }))
                    return false;
            }
            std::uint64_t piece = std::min(reply.trickleBytes, limit - sent);
            if (!sendBody(fd, reply, sent, sent + piece)) return false;
            sent += piece;
        }
        return true;
    }

    // Sends the reply's preface as often as it asks; false when the peer is gone or the server
    // stops.
    bool sendPreface(Socket fd, const Reply& reply) {
        if (!sendAll(fd, reply.prefaceLead.data(), reply.prefaceLead.size())) return false;
        for (std::uint64_t sent = 0; sent < reply.prefaceTimes; ++sent) {
            {
                std::unique_lock lock(mu);
                if (stopCv.wait_for(lock, reply.prefaceInterval, [&] { return stopping; })) return false;
            }
            if (!sendAll(fd, reply.preface.data(), reply.preface.size())) return false;
        }
        return true;
    }

    // Ends a request's flight once its reply begins, or when it gets none.
    class Flight {
    public:
        Flight(Impl& d, std::string target) : d_(d), target_(std::move(target)) {}
        ~Flight() { land(); }
        Flight(const Flight&) = delete;
        Flight& operator=(const Flight&) = delete;
        void land() {
            if (landed_) return;
            landed_ = true;
            std::lock_guard lock(d_.mu);
            --d_.flying;
            d_.flights.emplace_back(target_, -1);
        }

    private:
        Impl& d_;
        std::string target_;
        bool landed_ = false;
    };

    // The reply for `req`, which has just arrived; under the lock. Nullopt when the handler is to
    // answer it, which `answer` then asks outside the lock.
    std::optional<Reply> pickReply(const Request& req) {
        if (refusal && flying > refusal->first) return refusal->second;
        if (auto it = replies.find(req.target); it != replies.end()) {
            Script& script = it->second;
            Reply reply = script.replies[std::min(script.next, script.replies.size() - 1)];
            ++script.next;
            return reply;
        }
        if (handler) return std::nullopt;
        return notFound();
    }

    Reply answer(std::optional<Reply> picked, const std::function<std::optional<Reply>(const Request&)>& ask,
                 const Request& req) {
        if (!picked) picked = ask(req);
        Reply reply = picked ? std::move(*picked) : notFound();
        if (reply.authorization && req.header("Authorization") != reply.authorization) reply = unauthorized();
        return reply;
    }

    // Waits the reply's delay; false when the server stops first.
    bool awaitDelay(const Reply& reply) {
        if (reply.delay.count() <= 0) return true;
        std::unique_lock lock(mu);
        return !stopCv.wait_for(lock, reply.delay, [&] { return stopping; });
    }

    void serve(Conn& conn, Socket fd) {
        std::string pending;
        while (serveOne(conn, fd, pending)) {
        }
    }

    // Serves one request; true when the connection stays open for another.
    bool serveOne(Conn& conn, Socket fd, std::string& pending) {
        std::optional<std::string> raw = readHead(fd, pending);
        if (!raw) {
            closeConn(conn, false);
            return false;
        }
        Request req = parseRequest(std::move(*raw));
        req.arrived = std::chrono::steady_clock::now();
        const std::optional<std::string> connection = req.header("Connection");
        std::optional<Reply> picked;
        std::function<std::optional<Reply>(const Request&)> ask;
        std::optional<Flight> flight;
        {
            std::lock_guard lock(mu);
            ++flying;
            flights.emplace_back(req.target, +1);
            flight.emplace(*this, req.target);
            picked = pickReply(req);
            if (!picked) ask = handler;
            requests.push_back(req);
        }
        requestsCv.notify_all();
        const Reply reply = answer(std::move(picked), ask, req);
        if (!awaitDelay(reply)) {
            closeConn(conn, false);
            return false;
        }

        using Fault = Reply::Fault;
        if (reply.fault == Fault::CloseBeforeResponse) {
            finish(conn, fd);
            return false;
        }
        if (reply.fault == Fault::ResetBeforeResponse) {
            closeConn(conn, true);
            return false;
        }
        if (reply.fault == Fault::Silent) {
            drain(fd, -1);
            closeConn(conn, false);
            return false;
        }

        flight->land();  // the reply begins
        if (!sendPreface(fd, reply)) {
            closeConn(conn, false);
            return false;
        }

        const std::uint64_t size = reply.generatedSize ? *reply.generatedSize : reply.body.size();
        const bool cut = reply.fault == Fault::CloseMidBody || reply.fault == Fault::Stall;
        const std::uint64_t limit = cut ? std::min(reply.cutAfter, size) : size;
        const bool keepAlive = connection && iequals(*connection, "keep-alive") && reply.fault == Fault::None &&
                               !reply.noContentLength && !reply.contentLength;

        std::string h = head(reply, size, keepAlive);
        bool ok;
        if (reply.trickleBytes > 0) {
            ok = sendAll(fd, h.data(), h.size()) && trickle(fd, reply, limit);
        } else if (!reply.generatedSize) {
            h.append(reply.body, 0, static_cast<std::size_t>(limit));  // one write for head+body
            ok = sendAll(fd, h.data(), h.size());
        } else {
            ok = sendAll(fd, h.data(), h.size()) && sendBody(fd, reply, 0, limit);
        }

        if (ok && keepAlive) return true;
        if (ok && reply.fault == Fault::Stall) {
            // Send nothing more until the client closes (or resets) or the server stops.
            drain(fd, -1);
            closeConn(conn, false);
            return false;
        }
        if (!ok) {
            closeConn(conn, false);
            return false;
        }
        finish(conn, fd);
        return false;
    }

    void acceptLoop() {
        for (;;) {
            if (waitReadable(listenFd, -1) != Wait::Ready) return;
            Socket fd = Accept(listenFd);
            if (fd == kNoSocket) {
                if (AcceptMayRetry(LastError())) {
                    // A pause, in case the process ran short of sockets or memory for a moment.
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    continue;
                }
                return;  // the listening socket was shut down
            }
            std::function<Admission()> decide;
            {
                std::lock_guard lock(mu);
                decide = admission;
            }
            if (decide) {
                const Admission fate = decide();
                if (fate != Admission::Serve) {
                    // Counted before the client can see its refusal, so that a test which saw it
                    // finds the connection counted.
                    {
                        std::lock_guard lock(mu);
                        ++accepted;
                    }
                    if (fate == Admission::Reset) {
                        linger lg{1, 0};
                        SetOption(fd, SOL_SOCKET, SO_LINGER, lg);
                    }
                    Close(fd);
                    continue;
                }
            }
            const int one = 1;
            SetOption(fd, IPPROTO_TCP, TCP_NODELAY, one);
            SetNonBlocking(fd);

            auto conn = std::make_shared<Conn>();
            conn->fd = fd;
            std::list<std::shared_ptr<Conn>> finished;
            {
                std::lock_guard lock(mu);
                if (stopping) {
                    Close(fd);
                    return;
                }
                for (auto it = conns.begin(); it != conns.end();) {
                    if ((*it)->done) {
                        auto next = std::next(it);
                        finished.splice(finished.end(), conns, it);
                        it = next;
                    } else {
                        ++it;
                    }
                }
                conns.push_back(conn);
                ++accepted;
                conn->thread = std::thread([this, c = conn.get(), fd] {
                    serve(*c, fd);
                    c->done = true;
                });
            }
            for (auto& c : finished) c->thread.join();
        }
    }
};

HttpServer::HttpServer() : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.listenFd = NewStreamSocket();
    if (d.listenFd == kNoSocket) ThrowLastError("socket");
    auto fail = [&](const char* what) {
        int e = LastError();
        Close(d.listenFd);
        throw std::system_error(e, ErrorCategory(), what);
    };
    AllowQuickRebind(d.listenFd);
    sockaddr_in addr = Loopback(0);
    if (::bind(d.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0) fail("bind");
    if (::listen(d.listenFd, SOMAXCONN) < 0) fail("listen");
    d.port = LocalPort(d.listenFd);
    if (d.port == 0) fail("getsockname");
    d.acceptor = std::thread([&d] { d.acceptLoop(); });
}

HttpServer::~HttpServer() {
    Impl& d = *impl_;
    {
        std::lock_guard lock(d.mu);
        d.stopping = true;
    }
    d.stopCv.notify_all();
    d.wake.Raise();
    ::shutdown(d.listenFd, kShutBoth);
    d.acceptor.join();
    Close(d.listenFd);

    std::list<std::shared_ptr<Impl::Conn>> conns;
    {
        std::lock_guard lock(d.mu);
        for (auto& c : d.conns)
            if (c->fd != kNoSocket) ::shutdown(c->fd, kShutBoth);
        conns.swap(d.conns);
    }
    for (auto& c : conns) c->thread.join();
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::string HttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

void HttpServer::on(const std::string& target, Reply reply) { onSequence(target, {std::move(reply)}); }

void HttpServer::onSequence(const std::string& target, std::vector<Reply> replies) {
    if (replies.empty()) throw std::invalid_argument("onSequence needs at least one reply");
    std::lock_guard lock(impl_->mu);
    impl_->replies.insert_or_assign(target, Impl::Script{std::move(replies), 0});
}

void HttpServer::refuseBeyond(std::size_t inFlight, Reply reply) {
    std::lock_guard lock(impl_->mu);
    impl_->refusal.emplace(inFlight, std::move(reply));
}

void HttpServer::handle(std::function<std::optional<Reply>(const Request&)> handler) {
    std::lock_guard lock(impl_->mu);
    impl_->handler = std::move(handler);
}

void HttpServer::admit(std::function<Admission()> decide) {
    std::lock_guard lock(impl_->mu);
    impl_->admission = std::move(decide);
}

std::size_t HttpServer::mostInFlight(const std::string& prefix) const {
    std::lock_guard lock(impl_->mu);
    std::size_t now = 0;
    std::size_t most = 0;
    for (const auto& [target, change] : impl_->flights) {
        if (target.compare(0, prefix.size(), prefix) != 0) continue;
        now += change;
        most = std::max(most, now);
    }
    return most;
}

std::vector<Request> HttpServer::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->requests;
}

std::size_t HttpServer::connections() const {
    std::lock_guard lock(impl_->mu);
    return impl_->accepted;
}

bool HttpServer::connectionsEnded(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::lock_guard lock(impl_->mu);
            bool open = false;
            for (const auto& c : impl_->conns) open = open || c->fd != kNoSocket;
            if (!open) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool HttpServer::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mu);
    return impl_->requestsCv.wait_for(lock, timeout, [&] { return impl_->requests.size() >= n; });
}

std::uint16_t unusedPort() {
    Socket fd = NewStreamSocket();
    if (fd == kNoSocket) ThrowLastError("socket");
    sockaddr_in addr = Loopback(0);
    const std::uint16_t port =
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? LocalPort(fd) : 0;
    if (port == 0) {
        int e = LastError();
        Close(fd);
        throw std::system_error(e, ErrorCategory(), "bind");
    }
    Close(fd);
    return port;
}

}  // namespace testsupport

// A slow link on loopback for the benchmark: a TCP relay that listens on 127.0.0.1 at an ephemeral
// port, prints that port on stdout, and forwards every connection it accepts to 127.0.0.1:TARGET.
//
// The link has a round trip of 2 x ONE_WAY milliseconds (default 25, so 50 ms) and no bandwidth
// limit. Every chunk read from one side is written to the other ONE_WAY after it arrived, in
// order; each chunk is scheduled from its own arrival, so the delay does not pile up along a
// stream. A new connection first pays for its handshake: a real client can send only one round
// trip after it began to connect, so nothing it sends sets off before accept + 2 x ONE_WAY. End of
// stream travels like data: a side's close reaches the other side ONE_WAY later, after its bytes.
//
// Bytes are relayed, never parsed, so a client may send any number of requests on one connection.
// Runs until its standard input closes or it receives SIGTERM or SIGINT.
//
// Usage: latency_proxy TARGET_PORT [ONE_WAY_MS]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/stop_signals.h"

namespace {

using Clock = std::chrono::steady_clock;

// Bytes one direction may hold before the relay stops reading from its sender, so that a receiver
// that does not read cannot make the relay grow without bound.
constexpr std::size_t kMaxQueued = 8 * 1024 * 1024;
constexpr std::size_t kReadSize = 64 * 1024;

struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
    std::size_t sent = 0;
};

// One direction of a relayed connection.
struct Direction {
    int from = -1;
    int to = -1;
    Clock::time_point earliest;  // no chunk sets off before this (the handshake)
    std::deque<Chunk> queue;
    std::size_t queued = 0;
    bool readEnded = false;
    bool writeEnded = false;
};

void SetNoDelay(int fd) {
    // Every chunk leaves as soon as it is due: Nagle's algorithm would hold small ones back.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

int ConnectToTarget(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads what `d.from` has and queues it; false when the connection has failed.
bool ReadSide(Direction& d, Clock::duration oneWay) {
    std::string buffer(kReadSize, '\0');
    const ssize_t n = ::recv(d.from, buffer.data(), buffer.size(), 0);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    const Clock::time_point due = std::max(Clock::now(), d.earliest) + oneWay;
    if (n == 0) {
        d.readEnded = true;
        d.queue.push_back({due, {}});
        return true;
    }
    buffer.resize(static_cast<std::size_t>(n));
    d.queued += buffer.size();
    d.queue.push_back({due, std::move(buffer)});
    return true;
}

// Writes the chunks that are due, as far as `d.to` takes them; false when the connection failed.
bool WriteSide(Direction& d) {
    const Clock::time_point now = Clock::now();
    while (!d.queue.empty() && d.queue.front().due <= now) {
        Chunk& chunk = d.queue.front();
        if (chunk.bytes.empty()) {
            ::shutdown(d.to, SHUT_WR);
            d.writeEnded = true;
            d.queue.pop_front();
            continue;
        }
        const ssize_t n =
            ::send(d.to, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        chunk.sent += static_cast<std::size_t>(n);
        if (chunk.sent < chunk.bytes.size()) return true;  // the receiver is full; wait for POLLOUT
        d.queued -= chunk.bytes.size();
        d.queue.pop_front();
    }
    return true;
}

// Relays one accepted connection until both directions have ended, either fails, or `stopFd`
// becomes readable.
void Relay(int client, std::uint16_t targetPort, Clock::duration oneWay, int stopFd) {
    const Clock::time_point accepted = Clock::now();
    const int server = ConnectToTarget(targetPort);
    if (server < 0) {
        std::perror("latency_proxy: connect to target");
        ::close(client);
        return;
    }
    SetNoDelay(client);
    SetNoDelay(server);
    SetNonBlocking(client);
    SetNonBlocking(server);

    Direction up;
    up.from = client;
    up.to = server;
    up.earliest = accepted + 2 * oneWay;
    Direction down;
    down.from = server;
    down.to = client;
    down.earliest = accepted;
    for (;;) {
        if (!WriteSide(up) || !WriteSide(down)) break;
        if (up.writeEnded && down.writeEnded) break;

        pollfd fds[5];
        nfds_t count = 0;
        fds[count++] = {stopFd, POLLIN, 0};
        Direction* readers[2] = {};
        int nr = 0, nw = 0;
        Clock::time_point wake = Clock::time_point::max();
        for (Direction* d : {&up, &down}) {
            if (!d->readEnded && d->queued < kMaxQueued) {
                readers[nr++] = d;
                fds[count++] = {d->from, POLLIN, 0};
            }
            if (d->queue.empty()) continue;
            if (d->queue.front().due <= Clock::now()) {
                ++nw;  // due, but the receiver was full
                fds[count++] = {d->to, POLLOUT, 0};
            } else {
                wake = std::min(wake, d->queue.front().due);
            }
        }
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake != Clock::time_point::max()) {
            const auto left = std::max(Clock::duration::zero(), wake - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            timeoutPtr = &timeout;
        }
        if (::ppoll(fds, count, timeoutPtr, nullptr) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) break;

        bool failed = false;
        for (int i = 0; i < nr; ++i) {
            if (fds[1 + i].revents != 0 && !ReadSide(*readers[i], oneWay)) failed = true;
        }
        for (int i = 0; i < nw; ++i) {
            if (fds[1 + nr + i].revents & (POLLERR | POLLHUP)) failed = true;
        }
        if (failed) break;
    }
    ::close(client);
    ::close(server);
}

struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
};

int Usage() {
    std::fprintf(stderr, "usage: latency_proxy TARGET_PORT [ONE_WAY_MS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) return Usage();
    const long targetPort = std::strtol(argv[1], nullptr, 10);
    const long oneWayMs = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 25;
    if (targetPort <= 0 || targetPort > 65535 || oneWayMs < 0 || oneWayMs > 10000) return Usage();
    const auto oneWay = std::chrono::milliseconds(oneWayMs);

    // Block the stop signals before any thread starts, so that they arrive only through the
    // signalfd polled below.
    const int signalFd = bench::StopSignalFd();
    const int stopFd = ::eventfd(0, EFD_CLOEXEC);
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (signalFd < 0 || stopFd < 0 || listenFd < 0) {
        std::perror("latency_proxy");
        return 1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd, 64) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("latency_proxy: listen on 127.0.0.1");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::vector<Connection> connections;
    pollfd fds[3] = {{listenFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 3, -1) < 0) continue;  // EINTR
        if (fds[2].revents != 0) break;
        if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
        if (fds[1].revents & POLLIN) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;  // end of input
        }
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // Join the relays that have ended, so that threads do not pile up over a long run.
            std::erase_if(connections, [](Connection& c) {
                if (!c.done->load()) return false;
                c.thread.join();
                return true;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            connections.push_back({std::thread([=] {
                                       Relay(client, static_cast<std::uint16_t>(targetPort), oneWay, stopFd);
                                       done->store(true);
                                   }),
                                   done});
        }
    }
    const std::uint64_t one = 1;
    if (::write(stopFd, &one, sizeof one) != sizeof one) std::perror("latency_proxy: stop");
    for (Connection& c : connections) c.thread.join();
    ::close(listenFd);
    ::close(stopFd);
    ::close(signalFd);
    return 0;
}

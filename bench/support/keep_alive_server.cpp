// See keep_alive_server.h. One accept thread and one thread per connection, each blocking in poll
// on its socket and an eventfd that the destructor signals; finished connection threads are joined
// as new connections arrive, and the rest by the destructor.
#include "support/keep_alive_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

namespace bench {

namespace {

constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// After its last reply the server half-closes and reads what the client may still send for this
// long, so that closing never turns into a reset that destroys the reply in flight.
constexpr int kLingerMillis = 1000;

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (EqualsNoCase(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

struct ParsedRequest {
    std::string method;
    std::string target;
    bool keepAlive = false;
};

// `head` is the request head up to, not including, the blank line.
ParsedRequest Parse(std::string_view head) {
    ParsedRequest request;
    const std::size_t lineEnd = std::min(head.find("\r\n"), head.size());
    const std::string_view line = head.substr(0, lineEnd);
    const std::size_t a = line.find(' ');
    const std::size_t b = line.rfind(' ');
    if (a == std::string_view::npos || b == a) return request;
    request.method = line.substr(0, a);
    request.target = line.substr(a + 1, b - a - 1);
    const std::string_view version = line.substr(b + 1);

    std::string_view connection;
    for (std::size_t pos = lineEnd; pos < head.size();) {
        pos += 2;
        const std::size_t end = std::min(head.find("\r\n", pos), head.size());
        const std::string_view header = head.substr(pos, end - pos);
        const std::size_t colon = header.find(':');
        if (colon != std::string_view::npos && EqualsNoCase(header.substr(0, colon), "Connection")) {
            connection = header.substr(colon + 1);
        }
        pos = end;
    }
    request.keepAlive = version == "HTTP/1.1" ? !ContainsNoCase(connection, "close")
                                              : ContainsNoCase(connection, "keep-alive");
    return request;
}

bool SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

struct KeepAliveServer::Impl {
    int listenFd = -1;
    int stopFd = -1;
    std::uint16_t port = 0;
    std::map<std::string, std::string> bodies;

    std::mutex mu;
    std::list<int> openFds;  // guarded by mu
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers;  // touched by the accept thread, then by the destructor
    std::thread acceptThread;

    // Waits until `fd` is readable or the server stops; false when it stops or fails.
    bool WaitReadable(int fd, int timeoutMs) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(fds, 2, timeoutMs);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && fds[1].revents == 0;
        }
    }

    void Serve(int fd) {
        std::string buffer;
        for (;;) {
            std::size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (buffer.size() > kMaxHeadBytes || !WaitReadable(fd, -1)) return;
                char chunk[16 * 1024];
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return;  // the client closed (between requests, as a reused one does)
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
            const ParsedRequest request = Parse(std::string_view(buffer).substr(0, headEnd));
            buffer.erase(0, headEnd + 4);

            const auto found = bodies.find(request.target);
            const bool known = found != bodies.end();
            const std::string_view body = known ? std::string_view(found->second) : "Not Found\n";
            std::string head = known ? "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.rim.cod\r\n"
                                     : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            head += request.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
            if (request.method != "HEAD") head += body;  // one write for head and body
            if (!SendAll(fd, head)) return;
            if (!request.keepAlive) break;
        }
        ::shutdown(fd, SHUT_WR);
        char discard[4096];
        while (WaitReadable(fd, kLingerMillis) && ::recv(fd, discard, sizeof discard, 0) > 0) {
        }
    }

    void AcceptLoop() {
        for (;;) {
            if (!WaitReadable(listenFd, -1)) return;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            {
                std::lock_guard lock(mu);
                openFds.push_back(fd);
            }
            workers.remove_if([](Worker& w) {
                if (!w.done->load()) return false;
                w.thread.join();
                return true;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            workers.push_back({std::thread([this, fd, done] {
                                   Serve(fd);
                                   {
                                       std::lock_guard lock(mu);
                                       openFds.remove(fd);
                                   }
                                   ::close(fd);
                                   done->store(true);
                               }),
                               done});
        }
    }
};

KeepAliveServer::KeepAliveServer() : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.stopFd = ::eventfd(0, EFD_CLOEXEC);
    d.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (d.stopFd < 0 || d.listenFd < 0) ThrowErrno("KeepAliveServer: socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(d.listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(d.listenFd, 128) != 0 ||
        ::getsockname(d.listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ThrowErrno("KeepAliveServer: listen on 127.0.0.1");
    }
    d.port = ntohs(address.sin_port);
    d.acceptThread = std::thread([&d] { d.AcceptLoop(); });
}

KeepAliveServer::~KeepAliveServer() {
    Impl& d = *impl_;
    const std::uint64_t one = 1;
    if (::write(d.stopFd, &one, sizeof one) != sizeof one) std::terminate();
    {
        // A worker blocked in send wakes when its socket is shut down.
        std::lock_guard lock(d.mu);
        for (const int fd : d.openFds) ::shutdown(fd, SHUT_RDWR);
    }
    d.acceptThread.join();
    for (auto& w : d.workers) w.thread.join();
    ::close(d.listenFd);
    ::close(d.stopFd);
}

std::uint16_t KeepAliveServer::port() const { return impl_->port; }

void KeepAliveServer::on(const std::string& target, std::string body) { impl_->bodies[target] = std::move(body); }

}  // namespace bench

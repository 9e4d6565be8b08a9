// See keep_alive_server.h. One accept thread and one thread per connection, each blocking in poll
// on its socket and an eventfd that the destructor signals; finished connection threads are joined
// as new connections arrive, and the rest by the destructor.
#include "support/keep_alive_server.h"

#include "platform/text/ascii.h"

#include <time.h>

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
#include <utility>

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
    std::string ifNoneMatch;
    std::string ifModifiedSince;
};

// An HTTP date in its usual form ("Tue, 03 Mar 2009 10:00:00 GMT") as seconds since 1970; -1 when
// the text is not one.
long long HttpDate(const std::string& text) {
    tm parts{};
    const char* end = ::strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (end == nullptr || *end != '\0') return -1;
    return static_cast<long long>(::timegm(&parts));
}

// A conditional GET whose validators say the client's copy of `file` is current. If-None-Match
// decides when both are sent, as HTTP says.
bool NotModified(const ParsedRequest& request, const ServedFile& file) {
    if (!request.ifNoneMatch.empty()) {
        if (file.etag.empty()) return false;
        return platform::TrimAscii(request.ifNoneMatch) == "*" || request.ifNoneMatch.find(file.etag) != std::string::npos;
    }
    if (request.ifModifiedSince.empty() || file.lastModified.empty()) return false;
    const long long since = HttpDate(request.ifModifiedSince);
    return since >= 0 && HttpDate(file.lastModified) <= since;
}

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
        if (colon != std::string_view::npos) {
            const std::string_view name = header.substr(0, colon);
            const std::string_view value = header.substr(colon + 1);
            if (EqualsNoCase(name, "Connection")) connection = value;
            if (EqualsNoCase(name, "If-None-Match")) request.ifNoneMatch = platform::TrimAscii(value);
            if (EqualsNoCase(name, "If-Modified-Since")) request.ifModifiedSince = platform::TrimAscii(value);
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
    std::map<std::string, ServedFile> files;

    std::mutex mu;
    std::list<int> openFds;  // guarded by mu
    std::chrono::milliseconds think{0};  // guarded by mu
    unsigned limit = 0;                  // guarded by mu
    unsigned inFlight = 0;               // guarded by mu
    ServerCounters counters;             // guarded by mu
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

    // Counts the request in flight, or refuses it when too many are; false when refused.
    bool Admit(std::chrono::milliseconds& waitBeforeAnswer) {
        std::lock_guard lock(mu);
        ++counters.requests;
        if (limit != 0 && inFlight >= limit) {
            ++counters.tooMany;
            return false;
        }
        counters.peakInFlight = std::max<std::uint64_t>(counters.peakInFlight, ++inFlight);
        waitBeforeAnswer = think;
        return true;
    }

    // The whole answer to `request`, head and body, after its think time. The request leaves the
    // count in flight before the first byte of its answer goes, so a client that waits for each
    // answer before its next request is never seen holding more than it sends at once.
    std::string Answer(const ParsedRequest& request) {
        std::chrono::milliseconds wait{0};
        const bool admitted = Admit(wait);
        if (admitted && wait.count() > 0) WaitReadable(stopFd, static_cast<int>(wait.count()));
        const auto found = files.find(request.target);
        int status = 404;
        if (!admitted) status = 429;
        else if (found != files.end()) status = NotModified(request, found->second) ? 304 : 200;

        std::string head;
        std::string_view body;
        if (status == 429) {
            head = "HTTP/1.1 429 Too Many Requests\r\nRetry-After: 1\r\nContent-Type: text/plain\r\n";
            body = "Too many requests at once\n";
        } else if (status == 404) {
            head = "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
            body = "Not Found\n";
        } else {
            const ServedFile& file = found->second;
            head = status == 304 ? "HTTP/1.1 304 Not Modified\r\n" : "HTTP/1.1 200 OK\r\n";
            if (status == 200) head += "Content-Type: " + file.contentType + "\r\n";
            if (!file.etag.empty()) head += "ETag: " + file.etag + "\r\n";
            if (!file.lastModified.empty()) head += "Last-Modified: " + file.lastModified + "\r\n";
            if (status == 200) body = file.body;
        }
        if (status != 304) head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += request.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (request.method != "HEAD") head += body;  // one write for head and body

        std::lock_guard lock(mu);
        if (admitted) --inFlight;
        if (status == 200) {
            ++counters.ok;
            counters.bodyBytes += body.size();
        }
        if (status == 304) ++counters.notModified;
        if (status == 404) ++counters.notFound;
        return head;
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

            if (!SendAll(fd, Answer(request))) return;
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
                ++counters.connections;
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

void KeepAliveServer::on(const std::string& target, std::string body) {
    ServedFile file;
    file.body = std::move(body);
    on(target, std::move(file));
}

void KeepAliveServer::on(const std::string& target, ServedFile file) { impl_->files[target] = std::move(file); }

void KeepAliveServer::setThinkTime(std::chrono::milliseconds think) {
    std::lock_guard lock(impl_->mu);
    impl_->think = think;
}

void KeepAliveServer::setInFlightLimit(unsigned limit) {
    std::lock_guard lock(impl_->mu);
    impl_->limit = limit;
}

ServerCounters KeepAliveServer::takeCounters() {
    std::lock_guard lock(impl_->mu);
    return std::exchange(impl_->counters, ServerCounters{});
}

}  // namespace bench

// A plain socket client (POSIX or Winsock) for the loopback servers' own tests: it sends bytes as
// given and reads the reply raw, so a test sees exactly what the server sent and how it ended.
#pragma once

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/http_server.h"
#include "support/socket_shim.h"

namespace testsupport {

using namespace std::chrono_literals;
using namespace testsupport::sockets;

// A connected client socket, closed on destruction.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = NewStreamSocket();
        sockaddr_in addr = Loopback(port);
        connectError_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? 0 : LastError();
    }
    ~Client() { close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    int connectError() const { return connectError_; }
    Socket fd() const { return fd_; }
    void close() {
        if (fd_ != kNoSocket) Close(fd_);
        fd_ = kNoSocket;
    }

    bool send(const std::string& data) {
        std::size_t off = 0;
        while (off < data.size()) {
            long n = SendSome(fd_, data.data() + off, data.size() - off);
            if (n < 0 && Interrupted(LastError())) continue;
            if (n <= 0) return false;
            off += static_cast<std::size_t>(n);
        }
        return true;
    }

    enum class End { Eof, Reset, Timeout };
    struct Received {
        std::string data;
        End end;
    };

    // Reads until the server closes, resets, or sends nothing for `idle`; at most `max` bytes are
    // kept (but everything is read). The idle time only catches a server that stopped sending.
    Received readAll(std::chrono::milliseconds idle = 60s) {
        Received r{{}, End::Timeout};
        char buf[64 * 1024];
        for (;;) {
            PollEntry p{fd_, POLLIN, 0};
            int n = Poll(&p, 1, static_cast<int>(idle.count()));
            if (n < 0 && Interrupted(LastError())) continue;
            if (n <= 0) return r;
            // Wine's Winsock reads a reset connection as an orderly end; its poll says what happened.
            if (p.revents & POLLERR) {
                r.end = End::Reset;
                return r;
            }
            long got = ReceiveSome(fd_, buf, sizeof buf);
            if (got < 0 && Interrupted(LastError())) continue;
            if (got < 0) {
                r.end = LastError() == kConnectionReset ? End::Reset : End::Eof;
                return r;
            }
            if (got == 0) {
                r.end = End::Eof;
                return r;
            }
            r.data.append(buf, static_cast<std::size_t>(got));
        }
    }

    // Reads until at least n bytes arrived (or `idle` passes without data).
    std::string readAtLeast(std::size_t n, std::chrono::milliseconds idle = 60s) {
        std::string data;
        char buf[4096];
        while (data.size() < n) {
            PollEntry p{fd_, POLLIN, 0};
            if (Poll(&p, 1, static_cast<int>(idle.count())) <= 0) break;
            long got = ReceiveSome(fd_, buf, sizeof buf);
            if (got <= 0) break;
            data.append(buf, static_cast<std::size_t>(got));
        }
        return data;
    }

private:
    Socket fd_ = kNoSocket;
    int connectError_ = 0;
};

struct Response {
    int status = 0;
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const {
        Request r;
        r.headers = headers;
        return r.header(name);
    }
};

// Splits a raw reply into status line, headers and body; nullopt without a complete head.
inline std::optional<Response> parse(const std::string& raw) {
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return std::nullopt;
    Response r;
    r.body = raw.substr(end + 4);
    std::size_t pos = raw.find("\r\n");
    r.statusLine = raw.substr(0, pos);
    r.status = std::atoi(r.statusLine.substr(9, 3).c_str());
    while (pos < end) {
        std::size_t next = raw.find("\r\n", pos + 2);
        std::string line = raw.substr(pos + 2, next - pos - 2);
        std::size_t colon = line.find(": ");
        r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
        pos = next;
    }
    return r;
}

inline std::string get(const std::string& target, const std::string& method = "GET") {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

}  // namespace testsupport

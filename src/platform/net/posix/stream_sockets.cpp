// The service's socket calls on POSIX sockets.
#include "platform/net/stream_sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::stream_sockets {
std::string Reason(int code) { return std::strerror(code); }

bool AddressInUse(int code) { return code == EADDRINUSE; }

bool AddressNotAvailable(int code) { return code == EADDRNOTAVAIL; }

int Listen(const std::string& address, int port, Socket& listener, int& bound) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) return EADDRNOTAVAIL;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    // SO_REUSEADDR only lets a new listener take a port whose old connections are closing; it
    // never lets two servers share a port unnoticed (SO_REUSEPORT would).
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(fd, 128) != 0) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    socklen_t length = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
    listener = fd;
    bound = ntohs(at.sin_port);
    return 0;
}

Socket Accept(Socket listener, std::string& peer, int& error) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    error = 0;
    const int fd = ::accept4(static_cast<int>(listener), reinterpret_cast<sockaddr*>(&from), &length,
                             SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        // A connection that the peer reset before it was taken is simply gone.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) error = errno;
        return kNoSocket;
    }
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    peer = text;
    return fd;
}

long Receive(Socket socket, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldWait : kFailed;
    }
}

long Send(Socket socket, const char* data, std::size_t size) {
    for (;;) {
        // MSG_NOSIGNAL: a peer that has gone is an error to return, not a signal that ends the program.
        const ssize_t n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldWait : kFailed;
    }
}

void Close(Socket socket) {
    if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

bool MakeWakePair(Socket& reader, Socket& writer) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return false;
    reader = fds[0];
    writer = fds[1];
    return true;
}

void Wait(std::vector<Watch>& watches, int timeoutMs) {
    std::vector<pollfd> entries(watches.size());
    for (std::size_t i = 0; i < watches.size(); ++i)
        entries[i] = {static_cast<int>(watches[i].socket), static_cast<short>(watches[i].forWriting ? POLLOUT : POLLIN), 0};
    const int got = ::poll(entries.data(), entries.size(), timeoutMs);
    for (std::size_t i = 0; i < watches.size(); ++i) watches[i].ready = got > 0 && entries[i].revents != 0;
}

}  // namespace platform::stream_sockets

// The service's socket calls on POSIX sockets.
#include "platform/net/berkeley/berkeley_sockets.h"
#include "platform/net/stream_sockets.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::stream_sockets {
std::string Reason(int code) { return std::strerror(code); }

bool AddressInUse(int code) { return code == EADDRINUSE; }

bool AddressNotAvailable(int code) { return code == EADDRNOTAVAIL; }

namespace backend {

int LastError() { return errno; }

int AddressNotAvailableCode() { return EADDRNOTAVAIL; }

bool OpenStream(Handle& made) {
    made = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    return made >= 0;
}

// SO_REUSEADDR only lets a new listener take a port whose old connections are closing; it never
// lets two servers share a port unnoticed (SO_REUSEPORT would).
void OwnPort(Handle socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void CloseHandle(Handle socket) { ::close(socket); }

bool TakeOne(Handle listener, sockaddr* from, AddressLength* length, Handle& taken) {
    taken = ::accept4(listener, from, length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return taken >= 0;
}

bool NothingWaits(int code) { return code == EAGAIN || code == EWOULDBLOCK || code == EINTR || code == ECONNABORTED; }

}  // namespace backend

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

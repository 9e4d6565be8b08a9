// The service's socket calls on Winsock.
#include "platform/net/berkeley/berkeley_sockets.h"
#include "platform/net/stream_sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <system_error>

namespace platform::stream_sockets {
namespace {

// Winsock needs starting once per process before the first socket; it stays up until the end.
void Start() {
    static std::once_flag once;
    // Threads that open their first sockets together wait here until the one startup call has
    // returned.
    std::call_once(once, [] {
        WSADATA data;
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

SOCKET AsSocket(Socket socket) { return static_cast<SOCKET>(socket); }

void SetNonBlocking(SOCKET s) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}

SOCKET NewSocket() {
    Start();
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}

}  // namespace

std::string Reason(int code) { return std::system_category().message(code); }

// Winsock reports WSAEACCES rather than WSAEADDRINUSE when another socket holds the port for
// exclusive use.
bool AddressInUse(int code) { return code == WSAEADDRINUSE || code == WSAEACCES; }

bool AddressNotAvailable(int code) { return code == WSAEADDRNOTAVAIL; }

namespace backend {

int LastError() { return ::WSAGetLastError(); }

int AddressNotAvailableCode() { return WSAEADDRNOTAVAIL; }

bool OpenStream(Handle& made) {
    made = NewSocket();
    if (made == INVALID_SOCKET) return false;
    SetNonBlocking(made);
    return true;
}

// Exclusive use keeps another program from taking the port over while we listen on it.
void OwnPort(Handle socket) {
    BOOL yes = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

void CloseHandle(Handle socket) { ::closesocket(socket); }

bool TakeOne(Handle listener, sockaddr* from, AddressLength* length, Handle& taken) {
    taken = ::accept(listener, from, length);
    if (taken == INVALID_SOCKET) return false;
    SetNonBlocking(taken);
    return true;
}

// A reset here concerns a client that went away before it was accepted; the listener itself still
// works.
bool NothingWaits(int code) { return code == WSAEWOULDBLOCK || code == WSAEINTR || code == WSAECONNRESET; }

}  // namespace backend

long Receive(Socket socket, char* buffer, std::size_t size) {
    // Winsock takes an int length, so one call is capped at 1 GiB: a 3 GiB request moves at most
    // 1073741824 bytes, and the returned count tells how many.
    const int n = ::recv(AsSocket(socket), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    // Zero means the peer has closed its sending side, which differs from kWouldWait, where data
    // may still come.
    if (n >= 0) return n;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? kWouldWait : kFailed;
}

long Send(Socket socket, const char* data, std::size_t size) {
    // May accept fewer bytes than offered, by the cap or because the socket's buffer is nearly
    // full; the caller has to send the rest again from the returned count.
    const int n = ::send(AsSocket(socket), data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (n >= 0) return n;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? kWouldWait : kFailed;
}

void Close(Socket socket) {
    if (socket != kNoSocket) ::closesocket(AsSocket(socket));
}

// Winsock has no socketpair: a loopback connection made through a listener of its own.
bool MakeWakePair(Socket& reader, Socket& writer) {
    Socket listener = kNoSocket;
    int port = 0;
    // Port 0 lets the system pick a free port, which comes back in `port` for the connect below.
    if (Listen("127.0.0.1", 0, listener, port) != 0) return false;
    const SOCKET out = NewSocket();
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // `out` is still blocking at this point, so connect returns only once the connection is made
    // or has failed. Made non-blocking earlier, it would report WSAEWOULDBLOCK and the pair would
    // be given up.
    bool made = out != INVALID_SOCKET && ::connect(out, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    SOCKET in = INVALID_SOCKET;
    if (made) {
        // The listener is non-blocking; the connection is made, so it waits there at once.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(AsSocket(listener), &ready);
        timeval limit{5, 0};
        // Accept runs only after select reports the listener ready within five seconds. Winsock
        // ignores select's first argument.
        made = ::select(0, &ready, nullptr, nullptr, &limit) == 1 &&
               (in = ::accept(AsSocket(listener), nullptr, nullptr)) != INVALID_SOCKET;
    }
    Close(listener);
    if (!made) {
        // Only `out` can be open here, since a successful accept leaves `made` true.
        if (out != INVALID_SOCKET) ::closesocket(out);
        return false;
    }
    SetNonBlocking(in);
    SetNonBlocking(out);
    reader = static_cast<Socket>(in);
    writer = static_cast<Socket>(out);
    return true;
}

void Wait(std::vector<Watch>& watches, int timeoutMs) {
    std::vector<WSAPOLLFD> entries(watches.size());
    for (std::size_t i = 0; i < watches.size(); ++i)
        entries[i] = {AsSocket(watches[i].socket), static_cast<SHORT>(watches[i].forWriting ? POLLWRNORM : POLLRDNORM), 0};
    const int got = ::WSAPoll(entries.data(), static_cast<ULONG>(entries.size()), timeoutMs);
    // Any returned event counts, including an error or hang-up that was not asked for, so the next
    // Receive or Send meets it. On a time-out or a failed poll every watch is cleared.
    for (std::size_t i = 0; i < watches.size(); ++i) watches[i].ready = got > 0 && entries[i].revents != 0;
}

}  // namespace platform::stream_sockets

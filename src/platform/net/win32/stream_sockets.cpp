// The service's socket calls on Winsock.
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

bool AddressInUse(int code) { return code == WSAEADDRINUSE || code == WSAEACCES; }

bool AddressNotAvailable(int code) { return code == WSAEADDRNOTAVAIL; }

int Listen(const std::string& address, int port, Socket& listener, int& bound) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(port));
    if (::inet_pton(AF_INET, address.c_str(), &at.sin_addr) != 1) return WSAEADDRNOTAVAIL;
    const SOCKET s = NewSocket();
    if (s == INVALID_SOCKET) return ::WSAGetLastError();
    // Exclusive use keeps another program from taking the port over while we listen on it.
    BOOL yes = TRUE;
    ::setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(s, 128) != 0) {
        const int code = ::WSAGetLastError();
        ::closesocket(s);
        return code;
    }
    SetNonBlocking(s);
    int length = sizeof at;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length);
    listener = static_cast<Socket>(s);
    bound = ntohs(at.sin_port);
    return 0;
}

Socket Accept(Socket listener, std::string& peer, int& error) {
    sockaddr_in from{};
    int length = sizeof from;
    error = 0;
    const SOCKET s = ::accept(AsSocket(listener), reinterpret_cast<sockaddr*>(&from), &length);
    if (s == INVALID_SOCKET) {
        const int code = ::WSAGetLastError();
        if (code != WSAEWOULDBLOCK && code != WSAEINTR && code != WSAECONNRESET) error = code;
        return kNoSocket;
    }
    SetNonBlocking(s);
    BOOL yes = TRUE;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    peer = text;
    return static_cast<Socket>(s);
}

long Receive(Socket socket, char* buffer, std::size_t size) {
    const int n = ::recv(AsSocket(socket), buffer, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0);
    if (n >= 0) return n;
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? kWouldWait : kFailed;
}

long Send(Socket socket, const char* data, std::size_t size) {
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
    if (Listen("127.0.0.1", 0, listener, port) != 0) return false;
    const SOCKET out = NewSocket();
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<u_short>(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool made = out != INVALID_SOCKET && ::connect(out, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    SOCKET in = INVALID_SOCKET;
    if (made) {
        // The listener is non-blocking; the connection is made, so it waits there at once.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(AsSocket(listener), &ready);
        timeval limit{5, 0};
        made = ::select(0, &ready, nullptr, nullptr, &limit) == 1 &&
               (in = ::accept(AsSocket(listener), nullptr, nullptr)) != INVALID_SOCKET;
    }
    Close(listener);
    if (!made) {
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
    for (std::size_t i = 0; i < watches.size(); ++i) watches[i].ready = got > 0 && entries[i].revents != 0;
}

}  // namespace platform::stream_sockets

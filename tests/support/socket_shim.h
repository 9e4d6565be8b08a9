// The few socket calls the loopback server and its tests make, on POSIX sockets or on Winsock.
//
// The two differ in small ways only: a socket is a handle on Windows, closed with closesocket, its
// errors come from WSAGetLastError, poll is WSAPoll, and Winsock has neither eventfd (the server's
// wake-up for its blocking waits) nor MSG_NOSIGNAL (Windows raises no signal on a closed peer).
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace testsupport::sockets {

#ifdef _WIN32
using Socket = SOCKET;
inline constexpr Socket kNoSocket = INVALID_SOCKET;
using PollEntry = WSAPOLLFD;
inline constexpr int kShutWrite = SD_SEND;
inline constexpr int kShutBoth = SD_BOTH;
inline constexpr int kConnectionRefused = WSAECONNREFUSED;
inline constexpr int kConnectionReset = WSAECONNRESET;

// Winsock needs starting once per process before the first socket; it stays up until the end.
inline void Start() {
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        if (const int error = ::WSAStartup(MAKEWORD(2, 2), &data); error != 0)
            throw std::system_error(error, std::system_category(), "WSAStartup");
    });
}
inline int LastError() { return ::WSAGetLastError(); }
inline bool Interrupted(int error) { return error == WSAEINTR; }
inline bool WouldBlock(int error) { return error == WSAEWOULDBLOCK; }
inline void SetNonBlocking(Socket s) {
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
}
inline const std::error_category& ErrorCategory() { return std::system_category(); }
inline Socket NewStreamSocket() {
    Start();
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
}
inline Socket Accept(Socket listener) { return ::accept(listener, nullptr, nullptr); }
inline void Close(Socket s) { ::closesocket(s); }
inline int Poll(PollEntry* entries, unsigned count, int timeoutMs) { return ::WSAPoll(entries, count, timeoutMs); }
#else
using Socket = int;
inline constexpr Socket kNoSocket = -1;
using PollEntry = pollfd;
inline constexpr int kShutWrite = SHUT_WR;
inline constexpr int kShutBoth = SHUT_RDWR;
inline constexpr int kConnectionRefused = ECONNREFUSED;
inline constexpr int kConnectionReset = ECONNRESET;

inline void Start() {}
inline int LastError() { return errno; }
inline bool Interrupted(int error) { return error == EINTR; }
inline bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
inline void SetNonBlocking(Socket s) { ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK); }
inline const std::error_category& ErrorCategory() { return std::generic_category(); }
inline Socket NewStreamSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline Socket Accept(Socket listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
inline void Close(Socket s) { ::close(s); }
inline int Poll(PollEntry* entries, unsigned count, int timeoutMs) { return ::poll(entries, count, timeoutMs); }
#endif

// The accept call failed for this connection only (it went away first, or the process ran short of
// a resource for a moment); the listener itself is still good.
inline bool AcceptMayRetry(int error) {
#ifdef _WIN32
    return error == WSAEINTR || error == WSAECONNRESET || error == WSAEWOULDBLOCK || error == WSAEMFILE ||
           error == WSAENOBUFS;
#else
    return error == EINTR || error == ECONNABORTED || error == EAGAIN || error == EPROTO || error == EMFILE ||
           error == ENFILE || error == ENOBUFS || error == ENOMEM;
#endif
}

[[noreturn]] inline void ThrowLastError(const char* what) {
    throw std::system_error(LastError(), ErrorCategory(), what);
}

// Sends up to `size` bytes; how many went, or -1. A peer that went away is an error, never a signal.
inline long SendSome(Socket s, const char* data, std::size_t size) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
#ifdef _WIN32
    return ::send(s, data, chunk, 0);
#else
    return ::send(s, data, static_cast<std::size_t>(chunk), MSG_NOSIGNAL);
#endif
}

// Receives up to `size` bytes; how many came, 0 at the end of the stream, or -1.
inline long ReceiveSome(Socket s, char* data, std::size_t size) {
    return ::recv(s, data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

template <typename T>
int SetOption(Socket s, int level, int name, const T& value) {
    return ::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// Lets the listener bind again at once over connections of an earlier run still in TIME_WAIT. Not
// on Windows, where the option means something else: it would let another socket take the port.
inline void AllowQuickRebind([[maybe_unused]] Socket s) {
#ifndef _WIN32
    const int one = 1;
    SetOption(s, SOL_SOCKET, SO_REUSEADDR, one);
#endif
}

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// The port a bound socket got; 0 on failure.
inline std::uint16_t LocalPort(Socket s) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

// A signal for threads that wait in Poll: once raised, the socket it hands out stays readable.
// On Linux an eventfd; on Windows, where WSAPoll takes sockets only, the reading end of a loopback
// connection whose other end sends one byte.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    Socket Readable() const { return reader_; }
    void Raise();

private:
    Socket reader_ = kNoSocket;
    Socket writer_ = kNoSocket;
};

#ifdef _WIN32
inline WakeSignal::WakeSignal() {
    const Socket listener = NewStreamSocket();
    if (listener == kNoSocket) ThrowLastError("socket");
    sockaddr_in address = Loopback(0);
    bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              ::listen(listener, 1) == 0;
    address = Loopback(LocalPort(listener));
    writer_ = ok ? NewStreamSocket() : kNoSocket;
    ok = writer_ != kNoSocket && ::connect(writer_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    reader_ = ok ? Accept(listener) : kNoSocket;
    const int error = LastError();
    Close(listener);
    if (reader_ == kNoSocket) {
        if (writer_ != kNoSocket) Close(writer_);
        throw std::system_error(error, ErrorCategory(), "wake-up connection");
    }
}

inline WakeSignal::~WakeSignal() {
    Close(reader_);
    Close(writer_);
}

inline void WakeSignal::Raise() {
    const char byte = 1;
    SendSome(writer_, &byte, 1);
}
#else
inline WakeSignal::WakeSignal() {
    reader_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (reader_ < 0) ThrowLastError("eventfd");
}

inline WakeSignal::~WakeSignal() { ::close(reader_); }

inline void WakeSignal::Raise() {
    const std::uint64_t one = 1;
    while (::write(reader_, &one, sizeof one) < 0 && errno == EINTR) {
    }
}
#endif

}  // namespace testsupport::sockets

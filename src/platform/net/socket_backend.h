// What each system's sockets (posix/, win32/) give the front in stream_sockets.cpp, which holds
// the rules of listening and accepting once: the address read from its text, the order of the
// calls, what is closed on a failure, the peer's address written as text. A backend gives only
// the calls its system makes differently, on addresses in the plain form below.
#pragma once

#include <array>
#include <cstdint>

namespace platform::stream_sockets::backend {

// The system's own handle of a socket: a descriptor, or a Winsock SOCKET (an unsigned pointer-sized
// number). Either fits the front's Socket.
#ifdef _WIN32
using Handle = std::uintptr_t;
#else
using Handle = int;
#endif

// An IPv4 address and port: the address's four bytes in the order they are written, the port as a
// number (not in network order).
struct Endpoint {
    std::array<std::uint8_t, 4> host{};
    std::uint16_t port = 0;
};

// The system's error number of the last call that failed here, and its number for an address that
// names none of this machine's.
int LastError();
int AddressNotAvailableCode();
// A non-blocking stream socket that no child process inherits; false when the system refused one.
[[nodiscard]] bool OpenStream(Handle& made);
// Makes the port the listener's alone while it listens (the option differs by system).
void OwnPort(Handle socket);
[[nodiscard]] bool BindAndListen(Handle socket, const Endpoint& at);
// The port `socket` is bound to, as the system picked it for port 0.
int BoundPort(Handle socket);
void CloseHandle(Handle socket);
// Takes one waiting connection, non-blocking and sending small writes at once, and its peer; false
// when none was taken (LastError says why).
[[nodiscard]] bool AcceptOne(Handle listener, Handle& taken, Endpoint& from);
// Whether a failed AcceptOne's error only means that no connection waits (or one went before it
// was taken), rather than a fault of the listener.
bool NothingWaits(int code);

}  // namespace platform::stream_sockets::backend

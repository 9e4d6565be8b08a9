// The socket calls the HTTP service is built on, one set per system (posix/, win32/). They differ
// in small ways only (a socket is a descriptor or a SOCKET, errors come from errno or
// WSAGetLastError, poll is WSAPoll), so the service's rules are written once over these.
//
// Every socket made here is non-blocking: a call that would wait returns at once and says so, and
// Wait is the one place a thread waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::stream_sockets {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// The system's words for the error number `code`, and what it says.
std::string Reason(int code);
bool AddressInUse(int code);
bool AddressNotAvailable(int code);

// Listens on the numeric IPv4 `address` and `port` (0: one the system picks). The port is the
// program's alone: another listener on it fails the call. Returns 0 and sets `listener` and
// `bound`, or the system's error number.
int Listen(const std::string& address, int port, Socket& listener, int& bound);
// Takes one connection that waits on `listener`, with the peer's address as dotted text. Returns
// kNoSocket when none waits (`error` 0) or when the call failed (`error` the system's number).
Socket Accept(Socket listener, std::string& peer, int& error);

// The outcome of Receive and Send besides a count of bytes.
inline constexpr long kWouldWait = -1;
inline constexpr long kFailed = -2;
// Reads what has arrived, up to `size` bytes: the count, 0 when the peer has ended its side, or
// kWouldWait / kFailed.
long Receive(Socket socket, char* buffer, std::size_t size);
// Writes what the socket takes now, up to `size` bytes: the count, or kWouldWait / kFailed.
long Send(Socket socket, const char* data, std::size_t size);
void Close(Socket socket);

// Two connected sockets: a byte written to `writer` wakes a Wait that watches `reader`.
[[nodiscard]] bool MakeWakePair(Socket& reader, Socket& writer);

struct Watch {
    Socket socket = kNoSocket;
    bool forWriting = false;  // otherwise for reading
    bool ready = false;       // set by Wait: readable or writable, or closed or failed
};
// Waits until one of `watches` is ready or `timeoutMs` milliseconds have passed (-1: no limit).
void Wait(std::vector<Watch>& watches, int timeoutMs);

}  // namespace platform::stream_sockets

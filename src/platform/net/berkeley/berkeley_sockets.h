// The Berkeley socket calls that POSIX and Winsock spell alike (bind, listen, getsockname, accept's
// address), written once for both backends; only the headers and the length's type differ.
#pragma once

#include "platform/net/socket_backend.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace platform::stream_sockets::backend {

#ifdef _WIN32
using AddressLength = int;
#else
using AddressLength = socklen_t;
#endif

// Given by each system's backend: takes one waiting connection as a non-blocking socket that no
// child process inherits, and writes its peer's address into `from`.
[[nodiscard]] bool TakeOne(Handle listener, sockaddr* from, AddressLength* length, Handle& taken);

}  // namespace platform::stream_sockets::backend

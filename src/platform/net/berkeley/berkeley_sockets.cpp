// The calls of socket_backend.h that are the same on POSIX sockets and Winsock.
#include "platform/net/berkeley/berkeley_sockets.h"

#include <cstring>

namespace platform::stream_sockets::backend {

bool BindAndListen(Handle socket, const Endpoint& at) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(at.port);
    std::memcpy(&address.sin_addr, at.host.data(), at.host.size());
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(socket, 128) == 0;
}

int BoundPort(Handle socket) {
    sockaddr_in address{};
    AddressLength length = sizeof address;
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

bool AcceptOne(Handle listener, Handle& taken, Endpoint& from) {
    sockaddr_in address{};
    AddressLength length = sizeof address;
    if (!TakeOne(listener, reinterpret_cast<sockaddr*>(&address), &length, taken)) return false;
    // A reply goes out in a few writes; none of them should wait for the peer's acknowledgement.
    const int yes = 1;
    ::setsockopt(taken, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    std::memcpy(from.host.data(), &address.sin_addr, from.host.size());
    from.port = ntohs(address.sin_port);
    return true;
}

}  // namespace platform::stream_sockets::backend

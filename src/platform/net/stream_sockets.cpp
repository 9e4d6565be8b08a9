// Listening and accepting, the same on every system, over the calls of socket_backend.h.
#include "platform/net/stream_sockets.h"

#include "platform/net/socket_backend.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace platform::stream_sockets {
namespace {

namespace sys = backend;

// One decimal part of a dotted address: one to three digits, at most 255, and no leading zero
// (which some readers take for octal), so that every system reads the same text the same way.
std::optional<std::uint8_t> AddressPart(std::string_view part) {
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) return std::nullopt;
    int value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// The four bytes of a numeric IPv4 address such as "192.168.1.20"; nothing for any other text.
std::optional<std::array<std::uint8_t, 4>> ReadAddress(std::string_view text) {
    std::array<std::uint8_t, 4> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const std::size_t dot = i + 1 < bytes.size() ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return std::nullopt;
        const std::optional<std::uint8_t> part = AddressPart(text.substr(0, dot));
        if (!part) return std::nullopt;
        bytes[i] = *part;
        text.remove_prefix(dot == text.size() ? dot : dot + 1);
    }
    return bytes;
}

std::string DottedText(const std::array<std::uint8_t, 4>& bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) text += (text.empty() ? "" : ".") + std::to_string(byte);
    return text;
}

}  // namespace

int Listen(const std::string& address, int port, Socket& listener, int& bound) {
    const std::optional<std::array<std::uint8_t, 4>> host = ReadAddress(address);
    if (!host) return sys::AddressNotAvailableCode();
    sys::Handle socket{};
    if (!sys::OpenStream(socket)) return sys::LastError();
    sys::OwnPort(socket);
    if (!sys::BindAndListen(socket, {*host, static_cast<std::uint16_t>(port)})) {
        const int code = sys::LastError();
        sys::CloseHandle(socket);
        return code;
    }
    bound = sys::BoundPort(socket);
    listener = static_cast<Socket>(socket);
    return 0;
}

Socket Accept(Socket listener, std::string& peer, int& error) {
    error = 0;
    sys::Handle taken{};
    sys::Endpoint from;
    if (!sys::AcceptOne(static_cast<sys::Handle>(listener), taken, from)) {
        // No connection waiting is no error, and neither is one its peer reset before it was taken.
        if (const int code = sys::LastError(); !sys::NothingWaits(code)) error = code;
        return kNoSocket;
    }
    peer = DottedText(from.host);
    return static_cast<Socket>(taken);
}

}  // namespace platform::stream_sockets

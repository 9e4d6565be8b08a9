// A small HTTP/1.1 server: it listens on one address, reads each request head, hands it to one
// handler and sends what the handler answers. What is served, and every rule about it (Range
// included), belongs to the handler; the server only speaks the protocol: connections, keep-alive
// and pipelined requests, HEAD without a body, and the refusal of heads it cannot read (400, 414,
// 431, 505) or that do not come whole within 10 s (408). Slow and idle clients cost no worker, and
// one client address holds at most 16 connections at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
    std::string method;
    std::string target;   // as it came on the request line: the path and any query, still encoded
    std::string version;  // "HTTP/1.1"
    std::string client;   // the peer's address
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the header `name` (any case); "" when there is none.
    std::string Header(std::string_view name) const;
};

// Reads up to `size` bytes of a body at `offset` into `buffer`; 0 ends the response early (the
// connection is closed, since the promised length cannot be kept).
using BodyReader = std::function<std::size_t(std::int64_t offset, char* buffer, std::size_t size)>;

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // beside Content-Type and Content-Length
    std::string contentType;
    std::int64_t length = 0;  // the body's length, sent as Content-Length (for HEAD too)
    BodyReader body;          // not called for HEAD or when `length` is 0

    // A body held in memory.
    void SetBody(std::string bytes, std::string type);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;
// Called once a response has gone (or failed half way), refusals included: `sent` counts the body
// bytes written.
using HttpLogger = std::function<void(const HttpRequest& request, int status, std::int64_t sent)>;

class HttpService {
public:
    enum class Failure { None, PortInUse, AddressNotAvailable, Other };

    HttpService(HttpHandler handler, HttpLogger logger);
    // Stops the service (Stop).
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Listens on `address` (a numeric IPv4 address; "0.0.0.0" for every one) and `port` (0: one the
    // system picks) and serves on threads of its own until Stop. On failure returns what went wrong
    // and sets `reason` to the system's words.
    Failure Start(const std::string& address, int port, std::string& reason);
    // The port listened on, once started.
    int Port() const;
    // Stops listening, closes every connection that waits for a request and waits until the
    // responses under way have ended (one ends early once its client stops taking bytes).
    // Harmless when not started.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The machine's IPv4 addresses other than loopback, as dotted text, for the addresses a handset on
// the same network can open.
std::vector<std::string> MachineIPv4Addresses();

}  // namespace platform

// A loopback HTTP/1.1 server that keeps a connection open from one request to the next, for the
// benchmark's slow-link set: there the curl command-line tool fetches every file over one reused
// connection, and a client that does so is the one to match. (The test server in tests/support
// closes after every reply, so that each connection can carry a scripted fault; no client could
// reuse a connection with it.)
//
// Serves fixed bodies by exact request target, 404 for any other. A connection stays open after a
// reply when the request was HTTP/1.1 without "Connection: close", or HTTP/1.0 with
// "Connection: keep-alive"; otherwise the server closes it once the reply is sent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

class KeepAliveServer {
public:
    KeepAliveServer();   // binds 127.0.0.1:0 and starts accepting
    ~KeepAliveServer();  // closes every connection and joins every thread
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    std::uint16_t port() const;
    // Declares the body served for a request target. Declare everything before the first request.
    void on(const std::string& target, std::string body);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench

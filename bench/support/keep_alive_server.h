// A loopback HTTP/1.1 server that keeps a connection open from one request to the next, for the
// benchmark's slow-link set: there the curl command-line tool fetches every file over one reused
// connection, and a client that does so is the one to match. (The test server in tests/support
// closes after every reply, so that each connection can carry a scripted fault; no client could
// reuse a connection with it.)
//
// Serves fixed bodies by exact request target, 404 for any other. A connection stays open after a
// reply when the request was HTTP/1.1 without "Connection: close", or HTTP/1.0 with
// "Connection: keep-alive"; otherwise the server closes it once the reply is sent.
//
// For the archive set it also behaves as a static file archive does: a file may carry validators
// (ETag, Last-Modified) and is then answered 304 Not Modified to a conditional GET that matches
// them; each answer may be held back for a think time; and the server may refuse, with 429 Too
// Many Requests and "Retry-After: 1", any request that arrives while a set number of others are
// already in flight (arrived, and not yet being answered).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct ServedFile {
    std::string body;
    std::string contentType = "application/vnd.rim.cod";
    std::string etag;          // with its quotes, e.g. "\"5e1f\""; "" for none
    std::string lastModified;  // an HTTP date, e.g. "Tue, 03 Mar 2009 10:00:00 GMT"; "" for none
};

// What the server has answered since the counters were last taken.
struct ServerCounters {
    std::uint64_t requests = 0;
    std::uint64_t ok = 0;            // 200, with the whole body
    std::uint64_t notModified = 0;   // 304
    std::uint64_t tooMany = 0;       // 429
    std::uint64_t notFound = 0;      // 404
    std::uint64_t bodyBytes = 0;     // bytes of the 200 answers' bodies
    std::uint64_t connections = 0;   // connections accepted
    std::uint64_t peakInFlight = 0;  // most requests in flight at once, refused ones not counted
};

class KeepAliveServer {
public:
    KeepAliveServer();   // binds 127.0.0.1:0 and starts accepting
    ~KeepAliveServer();  // closes every connection and joins every thread
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;

    std::uint16_t port() const;
    // Declares the body served for a request target. Declare everything before the first request.
    void on(const std::string& target, std::string body);
    void on(const std::string& target, ServedFile file);

    // Any time: each answer waits this long after its request arrived (0 by default).
    void setThinkTime(std::chrono::milliseconds think);
    // Any time: a request arriving while `limit` others are in flight is answered 429 at once;
    // 0 (the default) refuses none.
    void setInFlightLimit(unsigned limit);
    // The counters since the last call (or the start), which start again from zero.
    ServerCounters takeCounters();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench

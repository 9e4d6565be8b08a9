// A stand-in web archive on loopback, for tests and benchmarks of the archive features.
//
// It answers as the Wayback Machine and a pywb collection answer, from captures the test records:
// replay at <prefix><stamp><flags>/<original> (the nearest capture, a 302 to its exact stamp, the
// bytes as captured with id_, the archive's banner in an HTML capture without it, a captured
// redirect replayed into the archive, 404 for what was never captured), and the index's JSON
// answers (the CDX server API: matchType, fl, filter, collapse, from/to, limit, paging with a
// resume key). It also shows the faults a shared archive shows its users: 429 beyond a number of
// requests at once, and a block on new connections after too many of them in a short time.
//
// Built on HttpServer, which records every request (the index's and the replay's alike) and
// connection, so tests can check what the client sent and how many it held at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/http_server.h"

namespace testsupport {

struct CaptureReply {
    int status = 200;
    std::string mimetype = "text/plain";
    std::string body;
    // For a 3xx: the captured Location, absolute or relative to the original address.
    std::string location;
    // How long the archive takes before it answers the replay (for requests held in flight).
    std::chrono::milliseconds delay{0};
};

class WebArchive {
public:
    WebArchive();  // listens on 127.0.0.1 at an ephemeral port
    ~WebArchive();
    WebArchive(const WebArchive&) = delete;
    WebArchive& operator=(const WebArchive&) = delete;

    std::string prefix() const;        // "http://127.0.0.1:<port>/web/"  (the Wayback layout)
    std::string indexUrl() const;      // "http://127.0.0.1:<port>/cdx/search/cdx"
    std::string pywbPrefix() const;    // "http://127.0.0.1:<port>/pywb/coll/" (a pywb collection)
    std::string pywbIndexUrl() const;  // "http://127.0.0.1:<port>/pywb/coll/cdx"

    // Records what `original` (e.g. "http://apps.example.com/ota/Theme.jad") answered at `stamp`
    // (14 digits; anything else throws std::invalid_argument). A second capture of the same address
    // (scheme and host case aside) at the same stamp replaces the first.
    void capture(const std::string& original, const std::string& stamp, CaptureReply reply);
    void capture(const std::string& original, const std::string& stamp, std::string body,
                 std::string mimetype = "application/octet-stream");

    // A request that arrives while `inFlight` others are in flight gets 429 Too Many Requests.
    void refuseBeyond(std::size_t inFlight);
    // After `connections` new connections within `window`, every new connection is reset at once
    // until `block` has passed since the last attempt: each attempt during the block extends it.
    // Once a block ends the count starts afresh.
    void blockAfter(std::size_t connections, std::chrono::milliseconds window, std::chrono::milliseconds block);
    // Whether new connections are refused now, and when the block ends unless it is extended.
    bool blocked() const;
    std::chrono::steady_clock::time_point blockEnds() const;
    // The index's own cap on the rows of one answer (paging); by default large.
    void setMostRowsPerPage(std::size_t rows);
    // The port the archive names itself by, in prefix() and the like and in the addresses its
    // redirects give, for an archive reached through a relay on another port (a benchmark's slow
    // link), whose clients must stay on the relay as they stay on a real archive's one host.
    // 0, the default: its own port.
    void setPublicPort(std::uint16_t port);

    // Every request, in arrival order, with its target as sent.
    std::vector<Request> requests() const;
    // The most requests whose target starts with `prefix` (a path such as "/web/") ever in flight.
    std::size_t mostInFlight(const std::string& prefix = "") const;
    // Every connection the client opened, the refused ones included, and the refused ones alone.
    std::size_t connections() const;
    std::size_t refusedConnections() const;
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The index's canonical key of an address (SURT form): the host reversed by dots without "www.",
// its port unless the scheme's default, ")" and the path and query, all in lower case:
// "http://www.Apps.example.com/ota/Theme.jad" -> "com,example,apps)/ota/theme.jad".
std::string ArchiveUrlKey(const std::string& address);

// The base-32 SHA-1 of `bytes` (RFC 4648 alphabet, no padding: 32 characters), as an index gives it.
std::string ArchiveDigest(const std::string& bytes);

}  // namespace testsupport

// The stand-in web archive: its captures, its replay and its faults; see web_archive.h. The
// index's answers are in web_archive_index.cpp.
#include "support/web_archive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <regex>
#include <stdexcept>
#include <utility>

#include "retrieval/sha1.h"
#include "support/web_archive_index.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kReplayPath = "/web/";
constexpr const char* kIndexPath = "/cdx/search/cdx";
constexpr const char* kPywbPath = "/pywb/coll/";
// Starts with kPywbPath as well, so a request has to be tested against the index path before the
// replay path.
constexpr const char* kPywbIndexPath = "/pywb/coll/cdx";

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Changes ASCII letters only and does not depend on the locale; other bytes pass through.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An address cut where the rules below need it: "http://Host:80/path?query".
struct Address {
    std::string scheme;     // "http"; "" when the address names none
    std::string authority;  // "Host:80"
    std::string rest;       // "/path?query" (may be empty)
};

// Without "://" the whole text counts as authority and rest: "Host/a?b" gives the authority "Host"
// and the rest "/a?b".
Address Split(const std::string& address) {
    Address a;
    std::string tail = address;
    static const std::regex kScheme("^([A-Za-z][A-Za-z0-9+.-]*)://");
    if (std::smatch m; std::regex_search(address, m, kScheme)) {
        a.scheme = Lower(m[1].str());
        tail = m.suffix().str();
    }
    const std::size_t end = tail.find_first_of("/?#");
    a.authority = tail.substr(0, end);
    a.rest = end == std::string::npos ? std::string() : tail.substr(end);
    return a;
}

// What replay matches captures by: the host in lower case and the rest as it is, whatever the scheme.
std::string ReplayKey(const std::string& original) {
    const Address a = Split(original);
    return Lower(a.authority) + (a.rest.empty() ? "/" : a.rest);
}

// The path with its "." and ".." segments removed (RFC 3986 section 5.2.4).
std::string RemoveDotSegments(const std::string& path) {
    std::vector<std::string> kept;
    std::size_t at = 0;
    const bool absolute = !path.empty() && path[0] == '/';
    if (absolute) at = 1;
    bool trailingSlash = false;
    // Running once more at the very end gives a path that ends in "/" a last, empty segment, which
    // keeps that slash when the parts are joined.
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string segment = path.substr(at, slash - at);
        // Set anew for each segment, so only the last one decides: "/a/b/.." becomes "/a/", not
        // "/a".
        trailingSlash = slash == path.size() && (segment == "." || segment == "..");
        if (segment == "..") {
            // A ".." that would climb above the root is dropped.
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            kept.push_back(segment);
        }
        at = slash + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
    if (trailingSlash && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

// `reference` (a Location as captured) resolved against the address it came from.
std::string Resolve(const std::string& base, const std::string& reference) {
    static const std::regex kHasScheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    if (std::regex_search(reference, kHasScheme)) return reference;
    const Address b = Split(base);
    const std::string scheme = b.scheme.empty() ? "http" : b.scheme;
    if (StartsWith(reference, "//")) return scheme + ":" + reference;
    const std::string origin = scheme + "://" + b.authority;
    // The query is cut off first, or a slash in it would be taken for the end of a folder.
    const std::string basePath = b.rest.substr(0, b.rest.find_first_of("?#"));
    if (reference.empty()) return base;
    if (reference[0] == '?') return origin + (basePath.empty() ? "/" : basePath) + reference;
    // Set aside so that dots and slashes in the reference's query are not treated as path
    // segments.
    const std::size_t queryAt = reference.find_first_of("?#");
    const std::string refPath = reference.substr(0, queryAt);
    const std::string refQuery = queryAt == std::string::npos ? "" : reference.substr(queryAt);
    std::string merged;
    if (reference[0] == '/') {
        merged = refPath;
    } else {
        const std::size_t dir = basePath.rfind('/');
        merged = (dir == std::string::npos ? "/" : basePath.substr(0, dir + 1)) + refPath;
    }
    return origin + RemoveDotSegments(merged) + refQuery;
}

// A stamp's moment in seconds, for "nearest": a shorter stamp is padded with zeros, and a month or
// day of zero counts as the first.
std::int64_t Seconds(const std::string& stamp) {
    // The stamp must be digits only, since stoi throws on other text; replay and capture check
    // this with their patterns. "2004" is read as midnight of 1 January 2004.
    std::string s = stamp;
    s.resize(14, '0');
    auto field = [&](std::size_t at, std::size_t len) { return std::stoi(s.substr(at, len)); };
    std::int64_t y = field(0, 4);
    const int m = std::clamp(field(4, 2), 1, 12);
    const int d = std::clamp(field(6, 2), 1, 31);
    // Days from 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse).
    y -= m <= 2;
    // Years are counted from March, so that the leap day comes last, and grouped in eras of 400
    // years, or 146097 days. January of year 0 gives y = -1, for which the -399 rounds the
    // division down.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the year counted from 1 March: for 1 April the month number is 1, and (153 + 2) / 5 =
    // 31 days have passed.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 1 March of year 0 to 1970-01-01. That date checks it: era
    // 4, yoe 369 and doy 306 give doe 135080, and 584388 + 135080 - 719468 = 0.
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + field(8, 2) * 3600 + field(10, 2) * 60 + field(12, 2);
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// Used both to send a client to the nearest stamp and to replay a captured redirect, so the status
// is 302 whatever the captured one was.
Reply Redirect(const std::string& location) {
    Reply r = Reply::withStatus(302, "Found", "<html><body>Found: <a href=\"" + location + "\">" + location +
                                                  "</a></body></html>\n");
    r.headers.emplace_back("Location", location);
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    return r;
}

// Also the answer to a replay path that does not have the expected shape.
Reply NotArchived() {
    Reply r = Reply::withStatus(404, "Not Found",
                                "<html><body><p>The Wayback Machine has not archived that URL.</p></body></html>\n");
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    return r;
}

// What the archive puts into an HTML page it replays without id_: its scripts' comment block and its
// toolbar after <head> (or at the start when the page has none), and a closing comment at the end.
std::string WithBanner(const std::string& page, const std::string& original, const std::string& stamp) {
    const std::string banner =
        "<!-- Wayback Rewrite JS Include -->\n"
        "<script type=\"text/javascript\" src=\"/_static/js/wombat.js\"></script>\n"
        "<!-- End Wayback Rewrite JS Include -->\n"
        "<!-- BEGIN WAYBACK TOOLBAR INSERT -->\n"
        "<div id=\"wm-ipp-base\" style=\"display:block\">Archived " + original + " at " + stamp + "</div>\n"
        "<!-- END WAYBACK TOOLBAR INSERT -->\n";
    std::size_t at = 0;
    // The white space required before attributes keeps "<header>" from matching. The banner goes
    // in right after the end of the tag.
    static const std::regex kHead("<head(\\s[^>]*)?>", std::regex::icase);
    if (std::smatch m; std::regex_search(page, m, kHead)) at = static_cast<std::size_t>(m.position(0) + m.length(0));
    return page.substr(0, at) + banner + page.substr(at) + "\n<!--\n     FILE ARCHIVED ON " + stamp +
           " AND RETRIEVED FROM THE\n     INTERNET ARCHIVE.\n-->\n";
}

}  // namespace

struct WebArchive::Impl {
    struct Stored {
        std::string original;
        std::string stamp;
        CaptureReply reply;
        std::string key;     // ReplayKey
        std::string digest;  // ArchiveDigest of the body, worked out once: bodies may be large
    };

    // Guards the fields from here down to publicPort: the test's thread changes them while the
    // server's callbacks read them. The server itself is called without it.
    mutable std::mutex mu;
    std::vector<Stored> captures;
    // The most rows one index page may hold; setMostRowsPerPage changes it.
    std::size_t rowsPerPage = 1000000;
    // blockAfter
    std::size_t blockConnections = 0;
    std::chrono::milliseconds blockWindow{0};
    std::chrono::milliseconds blockLength{0};
    std::deque<Clock::time_point> recent;  // connections within the window
    std::optional<Clock::time_point> blockUntil;
    std::size_t refused = 0;
    // Zero means the server's own port.
    std::uint16_t publicPort = 0;

    HttpServer server;  // last, so that its threads are gone before the state they use

    // Takes mu itself, and std::mutex is not recursive, so it must not be called with the lock
    // held.
    std::string base() const {
        std::uint16_t port;
        {
            std::lock_guard lock(mu);
            port = publicPort;
        }
        return "http://127.0.0.1:" + std::to_string(port != 0 ? port : server.port());
    }

    // Counts connections in a sliding window and starts a block when there are too many. With a
    // limit of 2 and a window of 1000 ms, connections at 0 and 100 ms are served; one at 200 ms is
    // the third in the window, so it is reset and the block begins.
    HttpServer::Admission admit() {
        std::lock_guard lock(mu);
        // A limit of zero turns blocking off.
        if (blockConnections == 0) return HttpServer::Admission::Serve;
        const Clock::time_point now = Clock::now();
        // Once a block has run out, the connections from before it no longer count and the window
        // starts empty.
        if (blockUntil && now >= *blockUntil) {
            blockUntil.reset();
            recent.clear();
        }
        if (!blockUntil) {
            while (!recent.empty() && now - recent.front() > blockWindow) recent.pop_front();
            // Added before the count is checked, so the limit includes the connection being
            // decided on.
            recent.push_back(now);
            if (recent.size() <= blockConnections) return HttpServer::Admission::Serve;
        }
        // Reached during a block too, so every connection tried while blocked makes the block
        // start over at its full length.
        blockUntil = now + blockLength;
        ++refused;
        return HttpServer::Admission::Reset;
    }

    std::optional<Reply> answer(const Request& req) {
        const std::string& t = req.target;
        // The path must end there or go on with a query; "/cdx/search/cdxx" is not the index.
        auto isIndex = [&](const std::string& path) {
            return StartsWith(t, path) && (t.size() == path.size() || t[path.size()] == '?');
        };
        if (isIndex(kIndexPath) || isIndex(kPywbIndexPath)) {
            const std::size_t q = t.find('?');
            std::vector<IndexRow> rows;
            std::size_t cap;
            {
                // The rows are copied under the lock, and the query is worked out on the copy
                // after its release.
                std::lock_guard lock(mu);
                for (const Stored& c : captures)
                    rows.push_back({ArchiveUrlKey(c.original), c.stamp, c.original, c.reply.mimetype,
                                    std::to_string(c.reply.status), c.digest,
                                    std::to_string(c.reply.body.size())});
                cap = rowsPerPage;
            }
            return AnswerIndexQuery(std::move(rows), q == std::string::npos ? "" : t.substr(q + 1), cap,
                                    isIndex(kPywbIndexPath));
        }
        // The prefix goes along so that redirects lead back into the same form of replay the
        // client asked for.
        if (StartsWith(t, kReplayPath)) return replay(t.substr(std::char_traits<char>::length(kReplayPath)), base() + kReplayPath);
        if (StartsWith(t, kPywbPath)) return replay(t.substr(std::char_traits<char>::length(kPywbPath)), base() + kPywbPath);
        return std::nullopt;
    }

    // `path` is what follows the replay prefix: "<stamp><flags>/<original>".
    Reply replay(const std::string& path, const std::string& prefix) {
        static const std::regex kShape("^([0-9]{1,14})([a-z]{2}_)?/(.*)$");
        std::smatch m;
        if (!std::regex_match(path, m, kShape)) return NotArchived();
        const std::string stamp = m[1].str();
        const std::string flags = m[2].str();
        std::string original = m[3].str();
        // A path may have lost the scheme's double slash on its way ("http:/host/..."), and one
        // without a scheme means http.
        static const std::regex kScheme("^([A-Za-z][A-Za-z0-9+.-]*):/+");
        if (std::smatch s; std::regex_search(original, s, kScheme)) {
            original = s[1].str() + "://" + s.suffix().str();
        } else {
            original = "http://" + original;
        }

        // A copy, because capture() may replace the entry or move the vector's storage once the
        // lock is released.
        std::optional<Stored> nearest;
        {
            std::lock_guard lock(mu);
            const std::string key = ReplayKey(original);
            const std::int64_t wanted = Seconds(stamp);
            const Stored* best = nullptr;
            std::int64_t bestDistance = 0;
            for (const Stored& c : captures) {
                // The key leaves the scheme out, so an http capture also answers a request for the
                // https address.
                if (c.key != key) continue;
                const std::int64_t distance = std::llabs(Seconds(c.stamp) - wanted);
                // Of two as near, the earlier.
                if (!best || distance < bestDistance || (distance == bestDistance && c.stamp < best->stamp)) {
                    best = &c;
                    bestDistance = distance;
                }
            }
            if (best) nearest = *best;
        }
        if (!nearest) return NotArchived();
        // The stamps are compared as text, so "2004" is redirected even when a capture lies at
        // exactly that moment. The redirect carries the capture's full stamp, which the next
        // request then matches at distance zero.
        if (stamp != nearest->stamp) return Redirect(prefix + nearest->stamp + flags + "/" + nearest->original);

        const CaptureReply& captured = nearest->reply;
        // A captured redirect leads to its target inside the archive, under the same stamp and
        // flags. One without a location is replayed below like a page.
        if (captured.status >= 300 && captured.status < 400 && !captured.location.empty()) {
            Reply r = Redirect(prefix + nearest->stamp + flags + "/" + Resolve(nearest->original, captured.location));
            // The captured delay applies here and to pages, but not to the redirect to the nearest
            // stamp above.
            r.delay = captured.delay;
            return r;
        }
        std::string body = captured.body;
        // Only the start is compared, so "text/html; charset=utf-8" counts as HTML too.
        const bool html = Lower(captured.mimetype).rfind("text/html", 0) == 0;
        // Only the flags "id_" give the bytes as captured; HTML asked for with other flags still
        // gets the banner. The stored body and its digest are untouched, since this works on a
        // copy.
        if (flags != "id_" && html) body = WithBanner(body, nearest->original, nearest->stamp);
        Reply r = Reply::withStatus(captured.status, Reason(captured.status), std::move(body));
        r.headers.emplace_back("Content-Type", captured.mimetype);
        r.delay = captured.delay;
        return r;
    }
};

WebArchive::WebArchive() : impl_(std::make_unique<Impl>()) {
    // The callbacks hold a plain pointer to Impl. The server is a member of that same Impl, so the
    // pointer stays good for as long as the server runs.
    Impl* d = impl_.get();
    impl_->server.handle([d](const Request& req) { return d->answer(req); });
    impl_->server.admit([d] { return d->admit(); });
}

// Defined here because destroying the unique_ptr needs the full Impl, which the header does not
// have.
WebArchive::~WebArchive() = default;

// The addresses are built anew on each call, so they follow a later setPublicPort.
std::string WebArchive::prefix() const { return impl_->base() + kReplayPath; }
std::string WebArchive::indexUrl() const { return impl_->base() + kIndexPath; }
std::string WebArchive::pywbPrefix() const { return impl_->base() + kPywbPath; }
std::string WebArchive::pywbIndexUrl() const { return impl_->base() + kPywbIndexPath; }

void WebArchive::capture(const std::string& original, const std::string& stamp, CaptureReply reply) {
    static const std::regex kStamp("[0-9]{14}");
    // Replay compares stamps as text to find an exact match and to pick the earlier of two, which
    // works only when they all have the same length.
    if (!std::regex_match(stamp, kStamp))
        throw std::invalid_argument("A capture's stamp is 14 digits, not \"" + stamp + "\"");
    // Computed before the reply is moved from, and outside the lock because hashing a large body
    // takes time.
    const std::string digest = ArchiveDigest(reply.body);
    Impl::Stored stored{original, stamp, std::move(reply), ReplayKey(original), digest};
    std::lock_guard lock(impl_->mu);
    auto& all = impl_->captures;
    // A second capture with the same key and stamp replaces the first in its place, even if its
    // address differs in scheme or in the case of the host.
    auto same = std::find_if(all.begin(), all.end(),
                             [&](const Impl::Stored& c) { return c.key == stored.key && c.stamp == stamp; });
    if (same != all.end()) {
        *same = std::move(stored);
    } else {
        all.push_back(std::move(stored));
    }
}

void WebArchive::capture(const std::string& original, const std::string& stamp, std::string body,
                         std::string mimetype) {
    // Status, location and delay keep the defaults of CaptureReply.
    CaptureReply reply;
    reply.body = std::move(body);
    reply.mimetype = std::move(mimetype);
    capture(original, stamp, std::move(reply));
}

// Takes no lock, because this limit is kept by the server and not in the fields that mu guards.
void WebArchive::refuseBeyond(std::size_t inFlight) {
    Reply r = Reply::withStatus(429, "Too Many Requests", "<html><body><h1>429 Too Many Requests</h1></body></html>\n");
    r.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    r.headers.emplace_back("Retry-After", "60");
    impl_->server.refuseBeyond(inFlight, std::move(r));
}

// Starts afresh: earlier connections are forgotten and a running block is lifted. The count of
// refused connections is kept.
void WebArchive::blockAfter(std::size_t connections, std::chrono::milliseconds window, std::chrono::milliseconds block) {
    std::lock_guard lock(impl_->mu);
    impl_->blockConnections = connections;
    impl_->blockWindow = window;
    impl_->blockLength = block;
    impl_->recent.clear();
    impl_->blockUntil.reset();
}

bool WebArchive::blocked() const {
    std::lock_guard lock(impl_->mu);
    // The time has to be compared as well, because an expired block stays stored until the next
    // connection arrives.
    return impl_->blockUntil && Clock::now() < *impl_->blockUntil;
}

// May lie in the past when the block has run out but no connection has come since; the clock's
// epoch stands for no block.
std::chrono::steady_clock::time_point WebArchive::blockEnds() const {
    std::lock_guard lock(impl_->mu);
    return impl_->blockUntil.value_or(Clock::time_point{});
}

void WebArchive::setMostRowsPerPage(std::size_t rows) {
    std::lock_guard lock(impl_->mu);
    // A page holds at least one row, so 0 counts as 1.
    impl_->rowsPerPage = std::max<std::size_t>(rows, 1);
}

// Changes the port in the addresses handed out, not the one the server listens on; 0 returns to
// the server's own.
void WebArchive::setPublicPort(std::uint16_t port) {
    std::lock_guard lock(impl_->mu);
    impl_->publicPort = port;
}

std::vector<Request> WebArchive::requests() const { return impl_->server.requests(); }
std::size_t WebArchive::mostInFlight(const std::string& prefix) const { return impl_->server.mostInFlight(prefix); }
std::size_t WebArchive::connections() const { return impl_->server.connections(); }

std::size_t WebArchive::refusedConnections() const {
    std::lock_guard lock(impl_->mu);
    return impl_->refused;
}

bool WebArchive::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    return impl_->server.waitForRequests(n, timeout);
}

std::string ArchiveUrlKey(const std::string& address) {
    // An address without a scheme is read as http, which also settles which port is the default.
    const Address a = Split(address.find("://") == std::string::npos ? "http://" + address : address);
    std::string host = Lower(a.authority);
    // User information goes first, or a colon in it could be taken for the one before the port.
    if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    std::string port;
    if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host.erase(colon);
        if ((port == "80" && a.scheme == "http") || (port == "443" && a.scheme == "https") || port.empty()) port.clear();
    }
    static const std::regex kWww("^www[0-9]*\\.");
    host = std::regex_replace(host, kWww, "", std::regex_constants::format_first_only);
    std::string reversed;
    // Takes the labels from the last to the first: "a.example.com" adds "com", "example", "a". The
    // test for end == 0 keeps end - 1 from wrapping round when the host is empty or starts with a
    // dot.
    for (std::size_t end = host.size();;) {
        const std::size_t dot = end == 0 ? std::string::npos : host.rfind('.', end - 1);
        const std::size_t begin = dot == std::string::npos ? 0 : dot + 1;
        reversed += (reversed.empty() ? "" : ",") + host.substr(begin, end - begin);
        if (dot == std::string::npos) break;
        end = dot;
    }
    if (!port.empty()) reversed += ":" + port;
    std::string rest = Lower(a.rest.substr(0, a.rest.find('#')));
    if (rest.empty() || rest[0] != '/') rest.insert(0, "/");
    return reversed + ")" + rest;
}

// SHA-1 written in base32, five bits to a letter, unlike the hex form of Sha1Hex.
std::string ArchiveDigest(const std::string& bytes) {
    retrieval::Sha1 sha1;
    sha1.Update(bytes.data(), bytes.size());
    const retrieval::Sha1::Digest digest = sha1.Final();
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const std::uint8_t byte : digest) {
        // At most 4 bits wait from before, so 12 are in use at once; older bits that shift out at
        // the top have already been written.
        buffer = (buffer << 8) | byte;
        bits += 8;
        // The first byte gives one letter and leaves 3 bits; the second makes 11, which give two
        // letters and leave 1.
        while (bits >= 5) {
            out += kAlphabet[(buffer >> (bits - 5)) & 31];
            bits -= 5;
        }
    }
    return out;  // 160 bits: exactly 32 letters, nothing left over
}

}  // namespace testsupport

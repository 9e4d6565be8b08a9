/*
 * Turns a split address into the strings and port a WinINet request needs, and a Location value
 * into the next split address, by string work alone with no state kept between calls. Call::Run
 * goes round it: RequestTarget on the current path, then the port, host and credentials while the
 * request is opened, then FollowLocation when a redirect comes back. Its result feeds the next
 * RequestTarget. Paths travel without their leading slash and with their query; RequestTarget puts
 * the slash back.
 */
#include "platform/net/wininet/request_address.h"

#include <vector>

#include "platform/text/ascii.h"

namespace platform::wininet {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A percent sign passes through untouched, so an address that is already encoded is not encoded
// twice.
void AppendEncoded(std::string& out, std::string_view text, char space) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == ' ') {
            out += space == '+' ? "+" : "%20";
        } else if (byte >= 0x80) {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
}

// "/a/b/../c/./d" -> "/a/c/d"; `path` starts with "/". A path that ends in "." or ".." keeps the
// slash that names a folder.
std::string RemoveDotSegments(std::string_view path) {
    std::vector<std::string_view> kept;
    bool folder = false;
    std::size_t start = 1;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        folder = segment == "." || segment == "..";
        if (segment == "..") {
            // At the root there is nothing to drop: "/../a" gives "/a".
            if (!kept.empty()) kept.pop_back();
        } else if (segment != ".") {
            // Empty segments are kept too, so "/a//b" stays as it is and "/a/" keeps its last
            // slash.
            kept.push_back(segment);
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    std::string out;
    for (const std::string_view segment : kept) {
        out += '/';
        out += segment;
    }
    if (folder || out.empty()) out += '/';
    return out;
}

}  // namespace

Result<std::string> RequestTarget(std::string_view path) {
    path = path.substr(0, path.find('#'));
    for (const char c : path) {
        if (IsControl(static_cast<unsigned char>(c))) return Failure{FailureKind::kOther, {}, "the address holds a control character"};
    }
    // The query is split off before dot segments are resolved, so "../" inside it goes out
    // unchanged.
    const std::size_t question = path.find('?');
    std::string target;
    std::string absolute(1, '/');
    absolute.append(path.substr(0, question));
    AppendEncoded(target, RemoveDotSegments(absolute), '%');
    if (question != std::string_view::npos) {
        target += '?';
        AppendEncoded(target, path.substr(question + 1), '+');
    }
    return target;
}

Result<std::uint16_t> ConnectPort(const UrlParts& parts) {
    if (parts.port.empty()) return static_cast<std::uint16_t>(parts.https ? 443 : 80);
    // Checking for digits first shuts out the sign and blanks std::stol would accept, and five
    // digits cannot overflow it. Anything else becomes 0 and fails the range check, as 65536 does.
    const bool digitsOnly = parts.port.size() <= 5 && parts.port.find_first_not_of("0123456789") == std::string::npos;
    const long value = digitsOnly ? std::stol(parts.port) : 0;
    if (value < 1 || value > 65535)
        return Failure{FailureKind::kOther, {}, "the port \"" + parts.port + "\" is not a number from 1 to 65535"};
    return static_cast<std::uint16_t>(value);
}

std::string ConnectHost(const UrlParts& parts) {
    const std::string& host = parts.host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

std::string BasicAuthorization(const std::string& user, const std::string& password) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = user + ":" + password;
    std::string encoded;
    for (std::size_t i = 0; i < plain.size(); i += 3) {
        const std::size_t left = plain.size() - i;
        // Three bytes make four characters: "a:b" is 0x613A62, giving "YTpi", and "a:" gives
        // "YTo=". The cast to unsigned char keeps bytes above 0x7F from spreading their sign bit
        // over the group.
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i])) << 16;
        if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(plain[i + 1])) << 8;
        if (left > 2) group |= static_cast<unsigned char>(plain[i + 2]);
        encoded += kAlphabet[(group >> 18) & 63];
        encoded += kAlphabet[(group >> 12) & 63];
        encoded += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        encoded += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return "Basic " + encoded;
}

Result<UrlParts> FollowLocation(const UrlParts& from, std::string_view location) {
    location = location.substr(0, location.find('#'));
    if (std::string refused = RefusedRedirect(from.https, location); !refused.empty())
        return Failure{FailureKind::kOther, {}, std::move(refused)};
    UrlParts to;
    if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://")) {
        to = SplitUrl(location);
    } else if (location.substr(0, 2) == "//") {
        to = SplitUrl((from.https ? "https:" : "http:") + std::string(location));
    } else {
        // On the same server: from its root, the same path with another query, or beside the
        // file that was asked for.
        to = from;
        // Without its query, so that a slash in there is not taken for a folder below.
        const std::string_view fromPath = std::string_view(from.path).substr(0, from.path.find('?'));
        if (location.empty()) {
            to.path = from.path;
        } else if (location.front() == '/') {
            to.path = std::string(location.substr(1));
        } else if (location.front() == '?') {
            to.path = std::string(fromPath) + std::string(location);
        } else {
            // From "a/b.zip", "../c.zip" gives "a/../c.zip"; RequestTarget resolves the dots on
            // the next round.
            const std::size_t slash = fromPath.rfind('/');
            to.path = std::string(slash == std::string_view::npos ? std::string_view() : fromPath.substr(0, slash + 1)) +
                      std::string(location);
        }
        // The copy of `from` already holds its port and credentials, so only locations that name a
        // host go on to LendCredentials.
        return to;
    }
    LendCredentials(from, to);
    return to;
}

}  // namespace platform::wininet

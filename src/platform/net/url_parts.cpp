#include "platform/net/url_parts.h"

#include "platform/text/ascii.h"

#include <algorithm>

namespace platform {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsDefaultPort(const UrlParts& parts) {
    return parts.port.empty() || parts.port == (parts.https ? "443" : "80");
}

std::string HostAndPort(const UrlParts& parts) {
    return IsDefaultPort(parts) ? parts.host : parts.host + ":" + parts.port;
}

std::string_view EffectivePort(const UrlParts& parts) {
    if (!parts.port.empty()) return parts.port;
    return parts.https ? "443" : "80";
}

// The length of the scheme `text` starts with, without its colon, or 0 when it has none. A word
// followed by a colon is a scheme, unless a port number or an "@" stands between that colon and
// the next "/": then it is a host with its port, or a user name with its password.
std::size_t SchemeLength(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == 0 || colon == std::string_view::npos || !IsLetter(text.front())) return 0;
    for (const char c : text.substr(0, colon)) {
        if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return 0;
    }
    const std::string_view rest = text.substr(colon + 1);
    if (!rest.empty() && rest.front() == '/') return colon;
    const std::string_view authority = rest.substr(0, rest.find('/'));
    if (authority.find('@') != std::string_view::npos) return 0;
    bool port = true;
    for (const char c : authority) port = port && IsDigit(c);
    return port ? 0 : colon;
}

// `text` without the user name and password its authority may hold.
std::string WithoutCredentials(std::string_view text, std::size_t schemeLength) {
    const std::size_t start = schemeLength + 1 + (text.substr(schemeLength + 1, 2) == "//" ? 2 : 0);
    const std::size_t end = std::min(text.find('/', start), text.size());
    const std::size_t at = text.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(text);
    return std::string(text.substr(0, start)) + std::string(text.substr(at + 1));
}

void SplitHost(std::string_view host, UrlParts& parts) {
    if (const auto at = host.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = host.substr(0, at);
        host.remove_prefix(at + 1);
        parts.hasCredentials = true;
        const auto colon = credentials.find(':');
        parts.user = std::string(credentials.substr(0, colon));
        if (colon != std::string_view::npos) parts.password = std::string(credentials.substr(colon + 1));
    }

    // A bracketed IPv6 literal holds colons of its own; the port colon follows the bracket.
    const auto bracket = host.rfind(']');
    const auto colon = host.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        parts.port = std::string(host.substr(colon + 1));
        host = host.substr(0, colon);
    }
    parts.host = std::string(host);
}

}  // namespace

UrlParts SplitUrl(std::string_view text) {
    UrlParts parts;
    if (StartsWithNoCase(text, "https://")) {
        parts.https = true;
        text.remove_prefix(8);
    } else if (StartsWithNoCase(text, "http://")) {
        text.remove_prefix(7);
    } else if (const std::size_t scheme = SchemeLength(text); scheme != 0) {
        parts.otherScheme = WithoutCredentials(text, scheme);
        return parts;
    }

    const auto slash = text.find('/');
    if (slash != std::string_view::npos) parts.path = std::string(text.substr(slash + 1));
    SplitHost(text.substr(0, slash), parts);
    return parts;
}

std::string RefusedAddress(const UrlParts& parts) {
    if (!parts.otherScheme.empty()) return "only http:// and https:// addresses are supported";
    // Without a server there is nobody to ask; each client would word its refusal its own way, and
    // libcurl would even take the path's first word for a host name and look it up.
    if (parts.host.empty()) return "the address names no server";
    return {};
}

std::string ReadBackUrl(const UrlParts& parts) {
    if (!parts.otherScheme.empty()) return parts.otherScheme;
    std::string url = parts.https ? "https://" : "http://";
    // An address without a host is shown with the "/" that stood before its path, so that its
    // path is never read as a host.
    if (!parts.host.empty() || !parts.port.empty() || !parts.path.empty()) url += HostAndPort(parts) + "/";
    url += parts.path;
    return url;
}

namespace {

// A user name or password as it may stand in front of the host. The address was split at the
// last "@" before the first "/", but a URL parser ends the user part at the first "@", "?" or
// "#": those are written percent-encoded, so that the transfer reaches the host that was split
// off, and the server gets the password that was written.
std::string Credential(const std::string& text) {
    std::string written;
    for (const char c : text) {
        if (c == '@') written += "%40";
        else if (c == '?') written += "%3F";
        else if (c == '#') written += "%23";
        else written += c;
    }
    return written;
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && platform::HexDigitValue(text[i + 1]) >= 0 && platform::HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(platform::HexDigitValue(text[i + 1]) * 16 + platform::HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TransferUrl(const UrlParts& parts) {
    std::string url = parts.https ? "https://" : "http://";
    if (parts.hasCredentials) {
        url += Credential(parts.user);
        if (!parts.password.empty()) url += ":" + Credential(parts.password);
        url += "@";
    }
    url += HostAndPort(parts) + "/" + parts.path;
    return url;
}

void LendCredentials(const UrlParts& from, UrlParts& to) {
    if (to.hasCredentials || !from.hasCredentials || !to.otherScheme.empty()) return;
    if (from.https != to.https || !EqualsNoCase(from.host, to.host) || EffectivePort(from) != EffectivePort(to)) return;
    to.user = from.user;
    to.password = from.password;
    to.hasCredentials = true;
}

std::string RefusedRedirect(bool fromHttps, std::string_view location) {
    location = location.substr(0, location.find('#'));
    const std::size_t scheme = SchemeLength(location);
    // A location without a scheme stays with the scheme it came from.
    if (scheme == 0) return {};
    const std::string_view name = location.substr(0, scheme);
    const bool toHttps = EqualsNoCase(name, "https");
    if (!toHttps && !EqualsNoCase(name, "http")) {
        return "the server redirected to " + WithoutCredentials(location, scheme) +
               ", which is not an http or https address";
    }
    if (fromHttps && !toHttps) {
        return "the server redirected from https to " + ReadBackUrl(SplitUrl(location)) +
               ", which would travel unencrypted";
    }
    return {};
}

}  // namespace platform

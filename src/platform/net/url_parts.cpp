#include "platform/net/url_parts.h"

#include "platform/text/ascii.h"

namespace platform {
namespace {

bool IsDefaultPort(const UrlParts& parts) {
    return parts.port.empty() || parts.port == (parts.https ? "443" : "80");
}

std::string HostAndPort(const UrlParts& parts) {
    return IsDefaultPort(parts) ? parts.host : parts.host + ":" + parts.port;
}

}  // namespace

UrlParts SplitUrl(std::string_view text) {
    UrlParts parts;
    if (StartsWithNoCase(text, "https://")) {
        parts.https = true;
        text.remove_prefix(8);
    } else if (ContainsNoCase(text, "http://")) {
        text.remove_prefix(7);
    }

    const auto slash = text.find('/');
    std::string_view host = text.substr(0, slash);
    if (slash != std::string_view::npos) parts.path = std::string(text.substr(slash + 1));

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
    return parts;
}

std::string ReadBackUrl(const UrlParts& parts) {
    std::string url = parts.https ? "https://" : "http://";
    if (!parts.host.empty()) url += HostAndPort(parts) + "/";
    url += parts.path;
    return url;
}

std::string TransferUrl(const UrlParts& parts) {
    std::string url = parts.https ? "https://" : "http://";
    if (parts.hasCredentials) {
        url += parts.user;
        if (!parts.password.empty()) url += ":" + parts.password;
        url += "@";
    }
    url += HostAndPort(parts) + "/" + parts.path;
    return url;
}

}  // namespace platform

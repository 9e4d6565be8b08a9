#include "retrieval/shown_address.h"

#include "platform/net/url_parts.h"

namespace retrieval {

std::string ShownAddress(std::string_view address) {
    const platform::UrlParts parts = platform::SplitUrl(address);
    if (!parts.otherScheme.empty()) return parts.otherScheme;
    if (parts.password.empty()) return std::string(address);
    // The downloader takes the user part verbatim from the text, so it stands there whole: the
    // first "user:password@" is the one in front of the host.
    const std::string login = parts.user + ":" + parts.password + "@";
    const std::size_t at = address.find(login);
    if (at == std::string_view::npos) return platform::ReadBackUrl(parts);
    std::string shown(address);
    shown.replace(at + parts.user.size() + 1, parts.password.size(), "***");
    return shown;
}

}  // namespace retrieval

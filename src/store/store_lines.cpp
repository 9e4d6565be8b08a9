#include "store/store_lines.h"

#include "platform/files/shown_path.h"
#include "retrieval/archive_address.h"
#include "platform/net/url_parts.h"
#include "retrieval/shown_address.h"

#include <chrono>
#include <cstdio>

namespace retrieval {

std::string InUseLine(const std::string& folder) {
    std::string shown = platform::ShownPath(folder);
    // The storage folder ends with a separator, which a person does not write.
    while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
    return "waiting for " + shown + ", in use by another run";
}

std::string ReceivedInsteadLine(const std::string& contentType) {
    if (contentType.empty() || contentType == "text/vnd.sun.j2me.app-descriptor") return {};
    const auto kind = [&]() -> std::string {
        if (contentType == "text/html" || contentType == "application/xhtml+xml") return "a web page";
        if (contentType == "text/plain") return "plain text";
        if (contentType == "application/java-archive") return "a Java archive";
        if (contentType.rfind("image/", 0) == 0) return "an image";
        return "a file of another kind";
    }();
    return "the server sent " + kind + " (" + contentType + ")";
}

std::string FailureLine(const std::string& reason) {
    return reason.empty() ? "There has been an error processing the URL" : reason;
}

std::string NameFinalPaths(std::string line, const std::string& staging, const std::string& final) {
    if (staging.empty()) return line;
    // Lines carry their paths as shown to a person.
    const std::string from = platform::ShownPath(staging), to = platform::ShownPath(final);
    for (std::size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
        line.replace(at, from.size(), to);
    return line;
}

std::string IndexUnreadableLine(const std::string& index, const std::string& reason) {
    return "the archive's index at " + index + " could not be read: " + reason;
}

namespace {

// Whether the public web could reach `host`, so that a web archive may have captured it: not a
// name of this machine or of a local network, not a loopback, private or link-local address.
bool IsPublicHost(std::string host) {
    for (char& c : host) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    if (host.empty() || host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local")) return false;
    if (host.front() == '[') {
        const std::string inner = host.substr(1, host.find(']') - 1);
        return inner != "::1" && inner.rfind("fc", 0) != 0 && inner.rfind("fd", 0) != 0 && inner.rfind("fe80", 0) != 0;
    }
    unsigned a = 0, b = 0, c = 0, d = 0;
    char rest = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4) {
        return !(a == 0 || a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31) ||
                 (a == 192 && b == 168));
    }
    return host.find('.') != std::string::npos;  // a single label is a name of a local network
}

}  // namespace

std::string GoneServerLine(const platform::Failure& failure, const std::string& address) {
    using Kind = platform::FailureKind;
    const bool unreachable = failure.kind == Kind::kNoSuchHost || failure.kind == Kind::kConnectionRefused ||
                             failure.kind == Kind::kTimedOut;
    const bool gone = failure.kind == Kind::kHttpStatus &&
                      (failure.words.rfind("404", 0) == 0 || failure.words.rfind("410", 0) == 0);
    if ((!unreachable && !gone) || ParseArchiveAddress(address)) return {};
    const platform::UrlParts parts = platform::SplitUrl(address);
    if (!parts.otherScheme.empty() || !IsPublicHost(parts.host)) return {};
    std::string original = ShownAddress(address);
    if (original.find("://") == std::string::npos) original = "http://" + original;
    return "The server may be gone; the web archive may hold a copy: " +
           WaybackAddress(original, StampOf(std::chrono::system_clock::now()));
}

std::string ArchiveBlockLine(std::chrono::milliseconds wait) {
    return "the web archive is turning new connections away; trying again in " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) + " s";
}

std::string CaptureTurnedDownLine(const std::string& original, const std::string& stamp, const std::string& why) {
    return original + ": the capture of " + ShownStamp(stamp) + " is not the module the descriptor describes (" + why +
           "); trying another capture";
}

}  // namespace retrieval

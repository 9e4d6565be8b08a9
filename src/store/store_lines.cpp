/*
 * Builds the sentences a run shows about waits, failures and archive captures, and renames staging
 * paths inside finished lines. The functions keep no state: they take failures, addresses or waits
 * and return text, and ReceivedInsteadLine and GoneServerLine return an empty text when there is
 * nothing to say. The batch and window wait lines both draw on WaitReason for the cause and on
 * Seconds for the wait, so the two differ in wording but not in substance.
 */
#include "store/store_lines.h"

#include "platform/files/shown_path.h"
#include "retrieval/archive_address.h"
#include "platform/net/url_parts.h"
#include "retrieval/shown_address.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace retrieval {

// Trailing separators go one at a time, but the last character stays, so a root "/" is still shown
// as "/".
std::string InUseLine(const std::string& folder) {
    std::string shown = platform::ShownPath(folder);
    // The storage folder ends with a separator, which a person does not write.
    while (shown.size() > 1 && (shown.back() == '/' || shown.back() == '\\')) shown.pop_back();
    return "waiting for " + shown + ", in use by another run";
}

// The type is compared exactly, so it must come in lower case and without parameters. An absent
// type or the descriptor's own gives an empty text.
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
    // No staging folder means no renaming; an empty search text would match at every position.
    if (staging.empty()) return line;
    // Lines carry their paths as shown to a person.
    const std::string from = platform::ShownPath(staging), to = platform::ShownPath(final);
    // The search resumes after the inserted path, so a final path that itself contains the staging
    // path is not replaced again and the loop ends.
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
        // Takes what stands between the brackets: in "[::1]" the closing one is at 4, so three
        // characters from 1 give "::1".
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
    // An address already in the archive gets no hint, since it would only point back there.
    if ((!unreachable && !gone) || ParseArchiveAddress(address)) return {};
    const platform::UrlParts parts = platform::SplitUrl(address);
    if (!parts.otherScheme.empty() || !IsPublicHost(parts.host)) return {};
    std::string original = ShownAddress(address);
    if (original.find("://") == std::string::npos) original = "http://" + original;
    // Stamped with the present time because the Wayback Machine goes to the capture nearest the
    // stamp, here the latest.
    return "The server may be gone; the web archive may hold a copy: " +
           WaybackAddress(original, StampOf(std::chrono::system_clock::now()));
}

namespace {

std::string Seconds(std::chrono::milliseconds wait) {
    // Rounded up so the wait is never understated: 1,200 ms shows as "2 s".
    return std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) + " s";
}

// The status a refusal of the server's came with, or 0.
int StatusOf(const platform::Failure& failure) {
    if (failure.kind != platform::FailureKind::kHttpStatus) return 0;
    // Reads the leading digits only, so "503 Service Unavailable" gives 503; words without a
    // leading number give 0, as if there were no status.
    return std::atoi(failure.words.c_str());
}

}  // namespace

std::string WaitReason(const platform::Failure& failure, platform::UrlGrabber::RetryCause cause) {
    // The cause is tested before the status, so an archive block is named as such whatever failure
    // came with it.
    if (cause == platform::UrlGrabber::RetryCause::kArchiveBlock) return "the web archive is turning new connections away";
    const int status = StatusOf(failure);
    if (status == 503) return "the server is busy (503)";
    if (status == 429) return "the server has had too many requests (429)";
    if (status != 0) return "the server answered " + failure.words;
    // The download's own reason, without the address the line is about anyway.
    const std::string text = failure.Text();
    const std::string lead = "Could not download " + failure.subject + ": ";
    return text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text;
}

std::string BatchWaitLine(const platform::Failure& failure, std::chrono::milliseconds wait,
                          platform::UrlGrabber::RetryCause cause) {
    return "waiting " + Seconds(wait) + ": " + WaitReason(failure, cause);
}

std::string WindowWaitLine(const platform::Failure& failure, std::chrono::milliseconds wait,
                           platform::UrlGrabber::RetryCause cause) {
    const int status = StatusOf(failure);
    std::string why;
    if (cause == platform::UrlGrabber::RetryCause::kArchiveBlock) why = "Web archive busy";
    else if (status == 503 || status == 429) why = "Server busy";
    else why = WaitReason(failure, cause);
    // Reasons from WaitReason may start in lower case to follow the batch line's colon; here they
    // open the line, so an ASCII first letter is raised.
    if (!why.empty() && why.front() >= 'a' && why.front() <= 'z') why.front() = static_cast<char>(why.front() - 'a' + 'A');
    return why + ": trying again in " + Seconds(wait);
}

std::string CaptureTurnedDownLine(const std::string& original, const std::string& stamp, const std::string& why) {
    return original + ": the capture of " + ShownStamp(stamp) + " is not the module the descriptor describes (" + why +
           "); trying another capture";
}

}  // namespace retrieval

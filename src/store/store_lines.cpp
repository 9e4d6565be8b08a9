#include "store/store_lines.h"

#include "platform/files/shown_path.h"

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

}  // namespace retrieval

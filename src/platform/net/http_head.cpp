#include "platform/net/http_head.h"

#include "platform/text/ascii.h"

#include <algorithm>

namespace platform {
namespace {

// The empty lines a client may send before a request line (after the body of an earlier one, say).
std::size_t LeadingBlankLines(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && (bytes[at] == '\n' || (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')))
        at += bytes[at] == '\r' ? 2 : 1;
    return at;
}

bool IsTokenCharacter(char c) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenCharacter); }

std::string_view TrimmedSpace(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Whether the comma-separated list `value` holds `token` (any case).
bool ListHolds(std::string_view value, std::string_view token) {
    while (!value.empty()) {
        const auto comma = value.find(',');
        if (EqualsNoCase(TrimmedSpace(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// Splits the request line at its two spaces into what a log line can show, whatever the parts hold.
void TakeRequestLine(std::string_view line, HttpRequest& request) {
    const auto first = line.find(' ');
    request.method = std::string(line.substr(0, first));
    if (first == std::string_view::npos) return;
    const auto second = line.find(' ', first + 1);
    request.target = std::string(line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
    if (second != std::string_view::npos) request.version = std::string(line.substr(second + 1));
}

}  // namespace

HeadExtent MeasureHead(std::string_view received) {
    const std::size_t start = LeadingBlankLines(received);
    std::size_t at = start;
    for (bool firstLine = true;; firstLine = false) {
        const auto end = received.find('\n', at);
        if (end == std::string_view::npos) {
            const std::size_t line = received.size() - at;
            if (firstLine && line > kLongestRequestLine) return {false, received.size(), 414};
            if (received.size() - start > kLargestHead) return {false, received.size(), 431};
            return {false, received.size(), 0};
        }
        if (firstLine && end - at > kLongestRequestLine) return {false, end, 414};
        if (end + 1 - start > kLargestHead) return {false, end, 431};
        const bool blank = end == at || (end == at + 1 && received[at] == '\r');
        at = end + 1;
        if (blank && !firstLine) return {true, at, 0};
    }
}

namespace {

// Takes the next line off `head`, without its line end.
std::string_view NextLine(std::string_view& head) {
    const auto end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// A bare CR, a NUL or another control character has no place in a head.
bool HoldsControlCharacter(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\t') || b == 0x7f;
    });
}

// The status that refuses the request line `line`, split into `r`, or 0 when it is sound.
int RequestLineRefusal(std::string_view line, const HttpRequest& r) {
    if (std::count(line.begin(), line.end(), ' ') != 2 || !IsToken(r.method) || r.target.empty() ||
        r.target.find('\t') != std::string::npos)
        return 400;
    const std::string& v = r.version;
    if (v.size() != 8 || v.compare(0, 5, "HTTP/") != 0 || v[5] < '0' || v[5] > '9' || v[6] != '.' || v[7] < '0' ||
        v[7] > '9')
        return 400;
    return v[5] != '1' ? 505 : 0;
}

// The Content-Length the headers so far have given, if any: a second one must say the same.
struct LengthSeen {
    bool seen = false;
    std::string_view value;
};

// Takes one header line into `parsed`; the status that refuses it, or 0.
int TakeHeader(std::string_view line, ParsedHead& parsed, LengthSeen& length) {
    // A header folded over several lines (obsolete) or with space before its colon is refused,
    // as HTTP asks: two readers could take it for different headers.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return 400;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = TrimmedSpace(line.substr(colon + 1));
    if (EqualsNoCase(name, "Content-Length")) {
        if ((length.seen && value != length.value) || value.empty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 400;
        length = {true, value};
        if (value.find_first_not_of('0') != std::string_view::npos) parsed.hasBody = true;
    }
    if (EqualsNoCase(name, "Transfer-Encoding")) parsed.hasBody = true;
    parsed.request.headers.emplace_back(std::string(name), std::string(value));
    return 0;
}

// Whether the connection may carry a next request once this one is answered.
bool KeepsAlive(const ParsedHead& parsed) {
    // The body is not read, so nothing after it on this connection could be told from it.
    if (parsed.hasBody) return false;
    const std::string connection = parsed.request.Header("Connection");
    return parsed.request.version == "HTTP/1.0" ? ListHolds(connection, "keep-alive") : !ListHolds(connection, "close");
}

}  // namespace

ParsedHead ParseHead(std::string_view head) {
    ParsedHead parsed;
    head.remove_prefix(LeadingBlankLines(head));
    bool firstLine = true;
    LengthSeen length;
    const auto Refuse = [&parsed](int status) {
        parsed.refusal = status;
        parsed.keepAlive = false;
        return parsed;
    };
    while (!head.empty()) {
        const std::string_view line = NextLine(head);
        if (line.empty()) break;
        if (HoldsControlCharacter(line)) return TakeRequestLine(line, parsed.request), Refuse(400);
        int refusal = 0;
        if (firstLine) {
            firstLine = false;
            TakeRequestLine(line, parsed.request);
            refusal = RequestLineRefusal(line, parsed.request);
        } else {
            refusal = TakeHeader(line, parsed, length);
        }
        if (refusal != 0) return Refuse(refusal);
    }
    if (firstLine) return Refuse(400);
    parsed.keepAlive = KeepsAlive(parsed);
    return parsed;
}

const char* ReasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 300 ? "OK" : status < 400 ? "Redirect" : status < 500 ? "Client Error" : "Server Error";
    }
}

}  // namespace platform

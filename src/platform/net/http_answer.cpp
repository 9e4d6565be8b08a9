// The answer to one request, and the two types that carry a request and its answer between the
// service and its handler.
#include "platform/net/http_answer.h"

#include "platform/net/http_head.h"
#include "platform/text/ascii.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace platform {

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name)) return value;
    return {};
}

void HttpResponse::SetBody(std::string bytes, std::string type) {
    contentType = std::move(type);
    length = static_cast<std::int64_t>(bytes.size());
    auto held = std::make_shared<const std::string>(std::move(bytes));
    body = [held](std::int64_t offset, char* buffer, std::size_t size) -> std::size_t {
        if (offset < 0 || static_cast<std::size_t>(offset) >= held->size()) return 0;
        const std::size_t n = std::min(size, held->size() - static_cast<std::size_t>(offset));
        held->copy(buffer, n, static_cast<std::size_t>(offset));
        return n;
    };
}

namespace {

namespace ss = stream_sockets;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A client that takes no byte of its answer for this long has gone.
constexpr auto kStalledSend = 20s;

// Writes all of `data`; false when the client has gone, stalls or the service stops meanwhile.
bool SendAll(ss::Socket socket, const char* data, std::size_t size, const std::atomic<bool>& stopping) {
    auto progress = Clock::now();
    while (size > 0) {
        const long n = ss::Send(socket, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            progress = Clock::now();
            continue;
        }
        if (n == ss::kFailed || stopping || Clock::now() - progress > kStalledSend) return false;
        std::vector<ss::Watch> watch{{socket, true, false}};
        ss::Wait(watch, 250);
    }
    return true;
}

// A status that carries no body, whatever the response holds.
bool Bodyless(int status) { return status == 304 || status == 204 || status < 200; }

// The bytes of the body the head promises.
std::int64_t PromisedLength(const HttpResponse& response) {
    return response.length > 0 && response.body ? response.length : 0;
}

std::string AnswerHead(const HttpRequest& request, const HttpResponse& response, bool keep) {
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
    if (!response.contentType.empty()) head += "Content-Type: " + response.contentType + "\r\n";
    if (!Bodyless(response.status)) head += "Content-Length: " + std::to_string(PromisedLength(response)) + "\r\n";
    for (const auto& [key, value] : response.headers) head += key + ": " + value + "\r\n";
    if (!keep) head += "Connection: close\r\n";
    else if (request.version == "HTTP/1.0") head += "Connection: keep-alive\r\n";
    head += "\r\n";
    return head;
}

bool SendBody(ss::Socket socket, const HttpResponse& response, const std::atomic<bool>& stopping, std::int64_t& sent) {
    const std::int64_t length = PromisedLength(response);
    std::vector<char> buffer(64 * 1024);
    for (std::int64_t offset = 0; offset < length;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(length - offset, buffer.size()));
        const std::size_t got = response.body(offset, buffer.data(), wanted);
        // The promised length cannot be kept: the connection ends, so the client sees the cut.
        if (got == 0 || !SendAll(socket, buffer.data(), got, stopping)) return false;
        offset += static_cast<std::int64_t>(got);
        sent += static_cast<std::int64_t>(got);
    }
    return true;
}

}  // namespace

bool SendAnswer(ss::Socket socket, const HttpRequest& request, const HttpResponse& response, bool keep, bool headOnly,
                const std::atomic<bool>& stopping, std::int64_t& sent) {
    const std::string head = AnswerHead(request, response, keep);
    if (!SendAll(socket, head.data(), head.size(), stopping)) return false;
    if (headOnly || Bodyless(response.status)) return true;
    return SendBody(socket, response, stopping, sent);
}

}  // namespace platform

#include "platform/net/http_service.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <memory>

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

}  // namespace platform

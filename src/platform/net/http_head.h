// The head of an HTTP/1.x request read from the bytes a connection has received: where it ends,
// and what it says or why it cannot be answered. Plain functions over text, the same on every system.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/net/http_service.h"

namespace platform {

// Longer request lines are answered 414 and longer heads 431, before any more of them is read.
inline constexpr std::size_t kLongestRequestLine = 8 * 1024;
inline constexpr std::size_t kLargestHead = 32 * 1024;

// How far the bytes at the start of `received` go towards one request head.
struct HeadExtent {
    bool complete = false;     // the head's blank line has come
    std::size_t length = 0;    // the head's bytes with its blank line (complete) or those received
    int refusal = 0;           // a status when the head is too long to be read whole: 414 or 431
};
HeadExtent MeasureHead(std::string_view received);

// What a complete head asks.
struct ParsedHead {
    HttpRequest request;      // method, target, version and headers; `client` is not set
    int refusal = 0;          // a status when it cannot be answered: 400 or 505
    bool keepAlive = false;   // whether the connection may carry another request after this one
    bool hasBody = false;     // a body follows, which this server does not read
};
// `head` is one complete head as MeasureHead found it.
ParsedHead ParseHead(std::string_view head);

// The reason phrase for `status`, e.g. "Not Found".
const char* ReasonPhrase(int status);

}  // namespace platform

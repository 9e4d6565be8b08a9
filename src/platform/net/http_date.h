// HTTP dates and the Retry-After field, read as a server writes them.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// An HTTP date in any of its three forms: "Sun, 06 Nov 1994 08:49:37 GMT" (the one servers use
// today), "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". Nothing when the text is
// none of them.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text);

// The first form, as a server writes it.
std::string FormatHttpDate(std::chrono::system_clock::time_point when);

// How long a Retry-After field asks the client to wait, counted from `now`: a number of seconds,
// or a date (none when it has passed). Nothing when the value is neither.
std::optional<std::chrono::seconds> ParseRetryAfter(std::string_view value, std::chrono::system_clock::time_point now);

}  // namespace platform

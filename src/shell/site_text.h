// The texts of the package server that depend on nothing but their input: the index page, the
// descriptor as a handset receives it, the media types, the HTTP dates and ranges, the access line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One stored package on the index page.
struct PackageListing {
    std::string folder;          // the application folder's name (UTF-8)
    std::string descriptorFile;  // the descriptor's file name in that folder
    std::string name, version, vendor, description;  // from the descriptor, as bytes
};

// A page an old handset browser shows: one link per package to its descriptor. Plain HTML 4 with
// every character outside ASCII written as a character reference, no script, nothing fetched.
std::string IndexPage(const std::vector<PackageListing>& packages);

// The descriptor `body` as a handset is to receive it from this server: every module entry that
// is a full address names the file stored for it instead (percent-encoded, relative to the
// descriptor), so that the handset fetches the modules from here. Other lines stay as they are.
std::string WithLocalModuleEntries(std::string_view body);

// The media type for a file the server hands out; "" for a name it does not serve.
std::string MediaTypeFor(std::string_view fileName);

// `text` with every %XX decoded; nullopt when a % is not followed by two hex digits.
std::optional<std::string> PercentDecoded(std::string_view text);
// `text` with every byte outside the unreserved characters percent-encoded.
std::string PercentEncoded(std::string_view text);

// The HTTP date (RFC 9110 IMF-fixdate) for seconds since 1970 UTC, and back; nullopt when the text
// is not such a date.
std::string HttpDate(std::int64_t seconds);
std::optional<std::int64_t> ParseHttpDate(std::string_view text);

// A single byte range of a body of `size` bytes, resolved: bytes [first, last].
struct ByteRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
};
enum class RangeAnswer { Whole, Part, Unsatisfiable };
// What a Range header asks of a body of `size` bytes. A header this server does not answer in
// part (another unit, several ranges, not well formed) asks for the whole body.
RangeAnswer ResolveRange(std::string_view header, std::int64_t size, ByteRange& range);

// The access line for one request: time, client address, request line, status, bytes. Control
// characters, quotes and backslashes of the request line are written as \xHH, so a request
// cannot forge lines or send escape sequences to the terminal.
std::string AccessLine(std::int64_t unixSeconds, std::string_view client, std::string_view method,
                       std::string_view target, std::string_view version, int status, std::int64_t bytes);

}  // namespace shell

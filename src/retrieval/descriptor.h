// Reads an over-the-air application descriptor (".jad") into the attributes the download needs.
//
// The descriptor is handled as bytes, one character per byte; nothing is decoded. Positions in
// this interface are 1-based, the way the attribute lines are described to users.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace retrieval {

// Real descriptors are a few KB: a larger one, fetched or found on disk, is a mistyped address, a
// hostile server or not the program's file, and must not fill memory.
inline constexpr std::size_t kLargestDescriptor = std::size_t{1} << 20;
// What a descriptor larger than that is called.
inline constexpr const char* kTooLargeForADescriptor = "more than 1 MiB, too large for an OTA descriptor";

struct Descriptor {
    std::string name;                   // value of the last "MIDlet-Name:" line
    std::string description;            // value of the last "MIDlet-Description:" line
    std::string mainCod;                // value of the last "RIM-COD-URL:" line
    std::vector<std::string> siblings;  // values of the "RIM-COD-URL-" lines, in line order
    std::vector<std::string> lines;     // every line of the body, in order
};

// Splits `body` into lines and picks out the attributes. Attribute keys match without regard to
// ASCII case and end at their colon; a value is what follows, without the spaces and tabs around
// it, cut to 2048 characters. The lines themselves are kept as they came. A leading UTF-8 byte-order mark
// is dropped, and a NUL byte ends the text.
Descriptor ReadDescriptor(std::string_view body);

// A descriptor can be fetched only when it names its main module.
bool IsValid(const Descriptor& d);

// The modules to fetch: the main module first, then the others in the user's alphabetical order.
// The main module is always element 0, even when empty; check IsValid first.
std::vector<std::string> CodList(const Descriptor& d);

// Looks for `sub` in `text` from 1-based position `from` up to, but not including, the last
// character. Returns `from` plus the 1-based offset of the first match in that window (for a
// one-character `sub`, the position just after it), or 0 when `from` is 0 or past the end, when
// `sub` is empty, or when there is no match.
std::size_t posfrom(std::size_t from, std::string_view text, std::string_view sub);

}  // namespace retrieval

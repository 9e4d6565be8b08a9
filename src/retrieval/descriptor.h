// Reads an over-the-air application descriptor (".jad") into the attributes the download needs.
//
// The descriptor is handled as bytes, one character per byte; nothing is decoded. Positions in
// this interface are 1-based, the way the attribute lines are described to users.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace retrieval {

// Real descriptors are a few KB: a larger one, fetched or found on disk, is a mistyped address, a
// hostile server or not the program's file, and must not fill memory.
inline constexpr std::size_t kLargestDescriptor = std::size_t{1} << 20;
// What a descriptor larger than that is called.
inline constexpr const char* kTooLargeForADescriptor = "more than 1 MiB, too large for an OTA descriptor";

// The descriptor record. Every attribute is read by one set of rules: a line's key is what stands
// before its first colon, matched without regard to ASCII case (a space before the colon is part of
// the key, so "MIDlet-Name : x" does not name the application); its value is what follows the
// colon, without the spaces and tabs around it; of lines with the same key, the last one counts.
struct Descriptor {
    // The attributes the download itself needs, cut to 2048 characters so that the window and the
    // names on disk stay within reason.
    std::string name;                   // MIDlet-Name
    std::string description;            // MIDlet-Description
    std::string mainCod;                // RIM-COD-URL
    std::vector<std::string> siblings;  // values of the "RIM-COD-URL-" lines, in line order
    std::vector<std::string> lines;     // every line of the body, in order

    // The whole value of `key`, or nullopt when no line has that key. A key that merely begins a
    // line's key does not match: "RIM-COD-Size" ignores "RIM-COD-Size-1:". One look-up, not a
    // pass over the lines, so a caller may ask once per module of a large package.
    std::optional<std::string> Attribute(std::string_view key) const;

    // The N, as written, of the last "RIM-COD-URL-N:" line (N decimal digits) whose value is
    // `entry`; the module's other numbered keys ("RIM-COD-Size-N", ...) use the same N.
    std::optional<std::string> ModuleNumber(std::string_view entry) const;

private:
    friend Descriptor ReadDescriptor(std::string_view body);

    std::unordered_map<std::string, std::string> attributes_;     // key folded to small letters -> value
    std::unordered_map<std::string, std::string> moduleNumbers_;  // module entry -> its N
};

// Splits `body` into lines and reads the attributes, by the rules above. The lines themselves are
// kept as they came. A leading UTF-8 byte-order mark is dropped, and a NUL byte ends the text.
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

// Comparisons that ignore the case of ASCII letters only, and the one trim of ASCII blanks.
//
// Protocol keywords and descriptor keys are ASCII; a locale-aware fold could turn ASCII letters into
// other bytes (the Turkish dotless i) and stop well-known keys from matching, and other bytes are
// left exactly as they are. For the same reason the trim knows no locale's idea of white space.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace platform {

constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The value of the hex digit `c` in either case; -1 for any other character.
constexpr int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr bool EqualNoCase(char a, char b) { return FoldAscii(a) == FoldAscii(b); }

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), EqualNoCase);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), EqualNoCase);
}

// The blanks around a descriptor value or an HTTP field value: spaces and tabs, nothing else.
inline constexpr std::string_view kAsciiBlanks = " \t";
// What may stand around a line a person typed or pasted: blanks and line breaks.
inline constexpr std::string_view kAsciiBlanksAndBreaks = " \t\r\n";

// `text` without the characters of `strip` at either end; a view into `text`.
constexpr std::string_view TrimAscii(std::string_view text, std::string_view strip = kAsciiBlanks) {
    const std::size_t first = text.find_first_not_of(strip);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(strip) - first + 1);
}

inline bool ContainsNoCase(std::string_view text, std::string_view needle) {
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), EqualNoCase) != text.end();
}

}  // namespace platform

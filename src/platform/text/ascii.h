// Comparisons that ignore the case of ASCII letters only.
//
// Protocol keywords and descriptor keys are ASCII; a locale-aware fold could turn ASCII letters into
// other bytes (the Turkish dotless i) and stop well-known keys from matching, and other bytes are
// left exactly as they are.
#pragma once

#include <algorithm>
#include <string_view>

namespace platform {

constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool EqualNoCase(char a, char b) { return FoldAscii(a) == FoldAscii(b); }

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), EqualNoCase);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), EqualNoCase);
}

inline bool ContainsNoCase(std::string_view text, std::string_view needle) {
    return std::search(text.begin(), text.end(), needle.begin(), needle.end(), EqualNoCase) != text.end();
}

}  // namespace platform

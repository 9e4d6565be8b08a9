// Turns text received from outside, kept as bytes, into characters for display and comparison.
// Plain C++, shared by both systems: the Windows build hands the same characters to the system's
// wide-character calls that the Linux build hands to Qt.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Decodes `bytes` as UTF-8. A byte that is not part of a well-formed UTF-8 sequence is read as a
// Windows-1252 character instead, so that descriptors written in the old ANSI code page still read
// as their authors meant, and nothing is ever lost to a replacement character.
std::u16string DecodeToUtf16(std::string_view bytes);

// The same decoding, as UTF-8 bytes, for code that keeps its text in std::string.
std::string DecodeToUtf8(std::string_view bytes);

// UTF-16 text, such as a name the system reports, as UTF-8. A surrogate without its partner
// cannot be written in UTF-8 and becomes U+FFFD.
std::string EncodeUtf8(std::u16string_view text);

}  // namespace platform

// Turns text received from outside, kept as bytes, into characters for display and comparison.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform {

// Decodes `bytes` as UTF-8. A byte that is not part of a well-formed UTF-8 sequence is read as a
// Windows-1252 character instead, so that descriptors written in the old ANSI code page still read
// as their authors meant, and nothing is ever lost to a replacement character.
QString DecodeText(std::string_view bytes);

}  // namespace platform

namespace platform {

// The same decoding, as UTF-8 bytes, for code that keeps its text in std::string.
std::string DecodeToUtf8(std::string_view bytes);

}  // namespace platform

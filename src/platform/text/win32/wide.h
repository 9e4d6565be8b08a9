// The Windows build's bridge between the program's text and the system's wide-character calls.
// The program keeps paths and names as bytes (UTF-8, or whatever a descriptor sent); Windows
// names files in UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `bytes` as the system's wide string, read as the window reads text: well-formed UTF-8 as UTF-8,
// any other byte as its Windows-1252 character. A file named from descriptor bytes therefore
// carries the name the user sees in the list.
std::wstring WideFromBytes(std::string_view bytes);

// A wide string from the system (a file name, a folder, a message) as UTF-8.
std::string Utf8FromWide(std::wstring_view text);

// The system's own words for an error code from GetLastError(), in UTF-8, without the line break
// the system puts at the end.
std::string SystemReason(unsigned long code);

}  // namespace platform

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

// `bytes` as they may reach a terminal or a plain text output: every control character, C0 (tab
// and line breaks included), DEL and the C1 controls U+0080..U+009F that some terminals take for
// the start of an escape sequence, is written as \xHH for each of its bytes, and so is every byte
// that is not part of a well-formed UTF-8 sequence (a lone 0x9B is a C1 control to a terminal that
// reads bytes). Other characters pass as they are, so that names in any script read as written.
// Text from outside (a server's words, addresses a user handed over, names found on disk) is
// shown only through this, so that it can neither move the cursor, clear the screen, set the
// window's title nor forge a line of its own.
std::string ShownText(std::string_view bytes);

// Appends `byte` as \xHH (upper-case hex), the one way escaped bytes are written.
void AppendEscapedByte(std::string& out, unsigned char byte);

}  // namespace platform

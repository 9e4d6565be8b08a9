/*
 * Walks raw bytes one well-formed UTF-8 sequence at a time and rewrites them as UTF-16, UTF-8 or
 * escaped text. SequenceLength alone judges what is well-formed: ForEachCharacter builds the two
 * decoders on it, with Windows-1252 for a byte it rejects, while ShownText escapes such a byte
 * instead. EncodeUtf8 starts from UTF-16 and shares AppendUtf8 with DecodeToUtf8. No state is kept
 * between calls.
 */
#include "platform/text/decode.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace platform {
namespace {

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined map to the C1 control of the same
// value, as Windows itself decodes them. 0xA0..0xFF equal Latin-1 and need no table.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t Cp1252(std::uint8_t byte) {
    if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
    return byte;
}

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence that starts at `at`, or 0 when there is none. Overlong
// forms, surrogates and code points above U+10FFFF are not well-formed.
std::size_t SequenceLength(std::string_view bytes, std::size_t at, char32_t& cp) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
    const std::size_t left = bytes.size() - at;
    const std::uint8_t lead = b(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        // After E0, a second byte below A0 would spell a code point under U+0800, an overlong
        // form; after ED, one above 9F would spell a surrogate, U+D800..U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        // F0 90 80 80 is U+10000, the first code point to need four bytes, and F4 8F BF BF is
        // U+10FFFF, the last there is.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Continuation bytes, C0 and C1 (overlong forms of ASCII) and F5..FF cannot start a
        // sequence.
        return 0;
    }
    // The length test comes first, so that b(1) is not read past the end when a sequence is cut
    // off.
    if (left < length || b(1) < low || b(1) > high) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(b(i))) return 0;
        // Each continuation byte adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC, the
        // euro sign.
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    return length;
}

// Calls `emit` with each character of `bytes`, decoded as DecodeToUtf16 describes.
template <typename Emit>
void ForEachCharacter(std::string_view bytes, Emit emit) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        char32_t cp = 0;
        if (const std::size_t length = SequenceLength(bytes, at, cp)) {
            emit(cp);
            at += length;
        } else {
            // Only one byte is given up, so a valid sequence right after it is still found: E2 41
            // reads as "â" and "A".
            emit(Cp1252(static_cast<std::uint8_t>(bytes[at])));
            ++at;
        }
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::u16string DecodeToUtf16(std::string_view bytes) {
    std::u16string text;
    // Enough for any input: UTF-16 never takes more units than UTF-8 takes bytes, and a stray byte
    // gives one unit.
    text.reserve(bytes.size());
    ForEachCharacter(bytes, [&text](char32_t cp) {
        if (cp < 0x10000) {
            text += static_cast<char16_t>(cp);
        } else {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D and lower ten bits 0x200 give D83D
            // DE00.
            text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    });
    return text;
}

std::string DecodeToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    ForEachCharacter(bytes, [&text](char32_t cp) { AppendUtf8(text, cp); });
    return text;
}

void AppendEscapedByte(std::string& out, unsigned char byte) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

std::string ShownText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t cp = 0;
        const std::size_t length = SequenceLength(bytes, at, cp);
        // Tested on the code point, so that a C1 control written in UTF-8 is caught too: C2 9B
        // comes out as \xC2\x9B. With length 0, cp may be half built, but the byte is escaped
        // whatever it holds.
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (length == 0 || control) {
            // A rejected byte has length 0 but counts as one here and below, or the loop would
            // never move past it.
            for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i)
                AppendEscapedByte(text, static_cast<unsigned char>(bytes[at + i]));
            at += std::max<std::size_t>(length, 1);
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::string EncodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace platform

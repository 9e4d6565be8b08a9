/*
 * Copies a caption to the drawn text in one pass, dropping the markers and noting where the first
 * marked character lands.
 */
#include "platform/ui/mnemonic.h"

namespace platform::ui::detail {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

MnemonicText ParseMnemonic(std::u16string_view caption) {
    MnemonicText result;
    result.shown.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        const char16_t c = caption[i];
        if (c != u'&' || i + 1 == caption.size()) {
            result.shown += c;
            continue;
        }
        ++i;  // skip the marker
        if (caption[i] == u'&') {
            result.shown += u'&';
            continue;
        }
        // A surrogate pair is taken whole, so the underline can't cover half a character; a lone
        // surrogate counts as one unit.
        const std::size_t length =
            IsHighSurrogate(caption[i]) && i + 1 < caption.size() && IsLowSurrogate(caption[i + 1]) ? 2 : 1;
        if (result.underlineAt < 0) {
            // Counted in the drawn text, not the caption: "A&&B&C" gives "A&BC" with the underline
            // at 3.
            result.underlineAt = static_cast<std::ptrdiff_t>(result.shown.size());
            result.underlineLength = static_cast<std::ptrdiff_t>(length);
        }
        result.shown += caption.substr(i, length);
        i += length - 1;
    }
    return result;
}

}  // namespace platform::ui::detail

// Reading an ampersand in a caption as a keyboard mnemonic marker, on UTF-16 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::ui::detail {

struct MnemonicText {
    std::u16string shown;               // the text as drawn, markers removed
    std::ptrdiff_t underlineAt = -1;    // first code unit of the underlined character, or -1
    std::ptrdiff_t underlineLength = 0; // its code units (two for a surrogate pair)
};

// "&x" draws x underlined (only the first such mark counts), "&&" draws one "&", and an ampersand
// at the very end is drawn as it is.
MnemonicText ParseMnemonic(std::u16string_view caption);

}  // namespace platform::ui::detail

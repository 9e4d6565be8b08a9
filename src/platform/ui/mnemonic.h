// Reading an ampersand in a caption as a keyboard mnemonic marker.
#pragma once

#include <QString>

namespace platform::ui::detail {

struct MnemonicText {
    QString shown;           // the text as drawn, markers removed
    qsizetype underlineAt = -1;  // first code unit of the underlined character, or -1
    qsizetype underlineLength = 0;  // its code units (two for a surrogate pair)
};

// "&x" draws x underlined (only the first such mark counts), "&&" draws one "&", and an ampersand
// at the very end is drawn as it is.
MnemonicText ParseMnemonic(const QString& caption);

}  // namespace platform::ui::detail

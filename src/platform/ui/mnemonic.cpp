#include "platform/ui/mnemonic.h"

namespace platform::ui::detail {

MnemonicText ParseMnemonic(const QString& caption) {
    MnemonicText result;
    result.shown.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (c != u'&' || i + 1 == caption.size()) {
            result.shown += c;
            continue;
        }
        ++i;  // skip the marker
        if (caption[i] == u'&') {
            result.shown += u'&';
            continue;
        }
        const qsizetype length =
            caption[i].isHighSurrogate() && i + 1 < caption.size() && caption[i + 1].isLowSurrogate() ? 2 : 1;
        if (result.underlineAt < 0) {
            result.underlineAt = result.shown.size();
            result.underlineLength = length;
        }
        result.shown += caption.mid(i, length);
        i += length - 1;
    }
    return result;
}

}  // namespace platform::ui::detail

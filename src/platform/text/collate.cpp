#include "platform/text/collate.h"

#include <QByteArrayView>
#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace platform {
namespace {

// Bytes that are not valid UTF-8 still need a stable place in the order, so they are read as
// Latin-1, which maps every byte to one character. A leading byte-order mark is kept as a
// character so that two different byte strings never become the same text.
QString ToText(const std::string& bytes) {
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(view);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(view);
}

}  // namespace

void SortText(std::vector<std::string>& items) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);

    // Decode once rather than in every comparison. The comparison goes through compare() and not
    // through sort keys: for the C locale Qt builds its sort keys from the raw characters and
    // ignores the case setting, while compare() honours it.
    struct Entry {
        QString text;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        entries.push_back({ToText(items[i]), i});
    }

    std::stable_sort(entries.begin(), entries.end(), [&collator](const Entry& a, const Entry& b) {
        return collator.compare(a.text, b.text) < 0;
    });

    std::vector<std::string> sorted;
    sorted.reserve(items.size());
    for (const Entry& entry : entries) {
        sorted.push_back(std::move(items[entry.index]));
    }
    items = std::move(sorted);
}

}  // namespace platform

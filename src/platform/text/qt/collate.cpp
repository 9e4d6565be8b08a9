#include "platform/text/collate.h"

#include "platform/text/qt/decode_qt.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex localeMutex;
std::string chosenLocale;

QLocale SortLocale() {
    std::lock_guard lock(localeMutex);
    return chosenLocale.empty() ? QLocale() : QLocale(QString::fromStdString(chosenLocale));
}

}  // namespace

void SortText(std::vector<std::string>& items) {
    QCollator collator{SortLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);

    // Decode once rather than in every comparison, and the way the window decodes, so that the
    // order follows the text the user reads. The comparison goes through compare() and not
    // through sort keys: for the C locale Qt builds its sort keys from the raw characters and
    // ignores the case setting, while compare() honours it.
    struct Entry {
        QString text;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        entries.push_back({DecodeText(items[i]), i});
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

void SetSortLocale(std::string name) {
    std::lock_guard lock(localeMutex);
    chosenLocale = std::move(name);
}

}  // namespace platform

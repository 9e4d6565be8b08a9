#include "platform/text/collate.h"

#include "platform/text/collation.h"
#include "platform/text/decode.h"

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex localeMutex;
std::string chosenLocale;

std::string ChosenLocale() {
    std::lock_guard lock(localeMutex);
    return chosenLocale;
}

}  // namespace

void SortText(std::vector<std::string>& items) {
    const detail::Collation collation(ChosenLocale());

    // Decode once rather than in every comparison, and the way the window decodes, so that the
    // order follows the text the user reads.
    struct Entry {
        std::u16string text;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        entries.push_back({DecodeToUtf16(items[i]), i});
    }

    std::stable_sort(entries.begin(), entries.end(),
                     [&collation](const Entry& a, const Entry& b) { return collation.Less(a.text, b.text); });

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

#include "platform/text/collate.h"

#include "platform/text/win32/wide.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex localeMutex;
std::wstring chosenLocale;

// The chosen locale's name, or empty for the user's. A name the system does not know counts as
// none, rather than failing every comparison.
std::wstring ChosenLocale() {
    std::lock_guard lock(localeMutex);
    if (!chosenLocale.empty() && ::IsValidLocaleName(chosenLocale.c_str())) return chosenLocale;
    return {};
}

}  // namespace

void SortText(std::vector<std::string>& items) {
    const std::wstring chosen = ChosenLocale();
    const wchar_t* locale = chosen.empty() ? LOCALE_NAME_USER_DEFAULT : chosen.c_str();

    // Decode once rather than in every comparison, and the way the window decodes, so that the
    // order follows the text the user reads.
    struct Entry {
        std::wstring text;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        entries.push_back({WideFromBytes(items[i]), i});
    }

    // Linguistic case folding, so that "Ä" and "ä" are equal too. No SORT_DIGITSASNUMBERS: digits
    // compare as characters, as the Linux build compares them.
    const DWORD flags = LINGUISTIC_IGNORECASE;
    std::stable_sort(entries.begin(), entries.end(), [locale, flags](const Entry& a, const Entry& b) {
        const int result = ::CompareStringEx(locale, flags, a.text.data(), static_cast<int>(a.text.size()),
                                             b.text.data(), static_cast<int>(b.text.size()), nullptr, nullptr, 0);
        // 0 reports a failure, which leaves the pair in its order rather than breaking the sort.
        return result == CSTR_LESS_THAN;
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
    chosenLocale = WideFromBytes(name);
}

}  // namespace platform

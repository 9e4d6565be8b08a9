#include "platform/text/collation.h"

#include "platform/text/win32/wide.h"

#include <windows.h>

namespace platform::detail {

struct Collation::System {
    std::wstring name;
};

// A name the system does not know counts as none, the user's locale, rather than failing every
// comparison.
Collation::Collation(const std::string& locale) : system_(std::make_unique<System>()) {
    std::wstring name = WideFromBytes(locale);
    if (!name.empty() && ::IsValidLocaleName(name.c_str())) system_->name = std::move(name);
}

Collation::~Collation() = default;

bool Collation::Less(std::u16string_view a, std::u16string_view b) const {
    const wchar_t* locale = system_->name.empty() ? LOCALE_NAME_USER_DEFAULT : system_->name.c_str();
    // Linguistic case folding, so that "Ä" and "ä" are equal too. No SORT_DIGITSASNUMBERS: digits
    // compare as characters, as the Linux build compares them. wchar_t is a UTF-16 code unit here.
    const int result = ::CompareStringEx(locale, LINGUISTIC_IGNORECASE, reinterpret_cast<const wchar_t*>(a.data()),
                                         static_cast<int>(a.size()), reinterpret_cast<const wchar_t*>(b.data()),
                                         static_cast<int>(b.size()), nullptr, nullptr, 0);
    // 0 reports a failure, which leaves the pair in its order rather than breaking the sort.
    return result == CSTR_LESS_THAN;
}

}  // namespace platform::detail

// How one system compares two texts for SortText, one per system (qt/, win32/). Which locale,
// decoding each item once and keeping equal items in their order are SortText's, in collate.cpp.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform::detail {

class Collation {
public:
    // The collation of the locale named `locale` (a BCP 47 tag such as "de-DE"), or of the user's
    // locale when the name is empty. It ignores case and compares digits as plain characters.
    explicit Collation(const std::string& locale);
    ~Collation();
    Collation(const Collation&) = delete;
    Collation& operator=(const Collation&) = delete;

    // Whether `a` comes before `b`.
    bool Less(std::u16string_view a, std::u16string_view b) const;

private:
    struct System;
    std::unique_ptr<System> system_;
};

}  // namespace platform::detail

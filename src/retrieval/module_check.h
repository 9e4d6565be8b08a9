// What a descriptor promises about each module it lists (length, SHA-1), and the check of a
// module's body against that promise while the body is still arriving.
#pragma once

#include "retrieval/descriptor.h"
#include "retrieval/module_zip.h"
#include "retrieval/sha1.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace retrieval {

// Real modules are far below 64 MiB: a larger body, fetched or found on disk, must not fill memory
// or the disk.
inline constexpr std::int64_t kLargestModule = std::int64_t{64} << 20;
// What a module larger than that is called.
inline constexpr const char* kTooLargeForAModule = "more than 64 MiB, too large for a COD module";

struct ModuleExpectation {
    std::optional<std::int64_t> size;              // length of the module proper, signatures excluded
    std::optional<std::array<std::uint8_t, 20>> sha1;  // digest of those `size` bytes
};

// The size and SHA-1 the descriptor gives for one module. The main module uses "RIM-COD-Size" and
// "RIM-COD-SHA1"; another module is found by the last "RIM-COD-URL-N" line whose value is `entry`
// and uses "RIM-COD-Size-N" and "RIM-COD-SHA1-N" with the same N. A value that does not parse
// (a size that is not a plain decimal number, a digest that is not 20 hex pairs) is left empty, so
// that part is not checked.
ModuleExpectation ExpectedModule(const Descriptor& d, std::string_view entry, bool isMain);

// Checks a module body piece by piece as it arrives, without keeping it: the body must be a COD
// module, or a whole zip of sibling COD modules (module_zip.h), as long as the descriptor says plus
// nothing but whole signature records, and its first `size` bytes must have the descriptor's SHA-1.
class ModuleCheck {
public:
    explicit ModuleCheck(ModuleExpectation expected);

    void Feed(const char* data, std::size_t n);

    // "" when the body passed every check, otherwise why it did not ("an HTML page, not a COD
    // module", "expected 5000 bytes, got 4000", ...). Call once, after the last Feed.
    std::string Finish();

private:
    void FeedTrailer(const std::uint8_t* data, std::size_t n);
    std::string CheckStart() const;

    ModuleExpectation expected_;
    Sha1 sha1_;
    std::uint64_t received_ = 0;
    // The module proper read as a zip; it gives up by itself on a body that does not begin as one.
    ModuleZip zip_;

    // The start of the body, enough to tell a module from an error page.
    std::string head_;

    // Bytes beyond the expected size, read as records: a 4-byte header (type, length), then
    // `recordLeft_` bytes of content.
    std::uint64_t trailerBytes_ = 0;
    std::array<std::uint8_t, 4> header_{};
    std::size_t headerUsed_ = 0;
    std::size_t recordLeft_ = 0;
};

}  // namespace retrieval

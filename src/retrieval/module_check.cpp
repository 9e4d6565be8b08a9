#include "retrieval/module_check.h"

#include "platform/text/ascii.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace retrieval {
namespace {

constexpr std::string_view kCodMagic = "\xDE\xC0\xFF\xFF";
constexpr std::string_view kZipMagic = "PK\x03\x04";

// Enough of the body's start to see past the blank lines a web server may send before its page.
constexpr std::size_t kHeadKept = 512;

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> ParseSize(const std::optional<std::string>& value) {
    if (!value || !IsDigits(*value)) {
        return std::nullopt;
    }
    std::int64_t size = 0;
    const char* end = value->data() + value->size();
    const auto [ptr, ec] = std::from_chars(value->data(), end, size);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;  // more digits than an int64 holds
    }
    return size;
}

// Twenty hex pairs, either all run together or all separated by one space.
std::optional<Sha1::Digest> ParseSha1(const std::optional<std::string>& value) {
    constexpr std::size_t kPairs = std::tuple_size_v<Sha1::Digest>;
    if (!value) {
        return std::nullopt;
    }
    std::size_t stride = 0;
    if (value->size() == 2 * kPairs) {
        stride = 2;
    } else if (value->size() == 3 * kPairs - 1) {
        stride = 3;
    } else {
        return std::nullopt;
    }
    Sha1::Digest digest{};
    for (std::size_t i = 0; i < kPairs; ++i) {
        const std::size_t at = i * stride;
        if (stride == 3 && i + 1 < kPairs && (*value)[at + 2] != ' ') {
            return std::nullopt;
        }
        const int high = platform::HexDigitValue((*value)[at]);
        const int low = platform::HexDigitValue((*value)[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

}  // namespace

ModuleExpectation ExpectedModule(const Descriptor& d, std::string_view entry, bool isMain) {
    std::string sizeKey = "RIM-COD-Size";
    std::string sha1Key = "RIM-COD-SHA1";
    if (!isMain) {
        const std::optional<std::string> number = d.ModuleNumber(entry);
        if (!number) {
            return {};
        }
        sizeKey += "-" + *number;
        sha1Key += "-" + *number;
    }
    return {ParseSize(d.Attribute(sizeKey)), ParseSha1(d.Attribute(sha1Key))};
}

ModuleCheck::ModuleCheck(ModuleExpectation expected) : expected_(std::move(expected)) {}

void ModuleCheck::Feed(const char* data, std::size_t n) {
    if (head_.size() < kHeadKept) {
        head_.append(data, std::min(n, kHeadKept - head_.size()));
    }

    // Only the module proper is hashed; whatever follows the expected size is signature records.
    std::size_t moduleBytes = n;
    if (expected_.size) {
        const auto size = static_cast<std::uint64_t>(*expected_.size);
        moduleBytes = received_ >= size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, size - received_));
    }
    if (expected_.sha1) {
        sha1_.Update(data, moduleBytes);
    }
    zip_.Feed(reinterpret_cast<const std::uint8_t*>(data), moduleBytes);
    FeedTrailer(reinterpret_cast<const std::uint8_t*>(data) + moduleBytes, n - moduleBytes);
    received_ += n;
}

// A record is a little-endian 16-bit type, a little-endian 16-bit length L, and L bytes. Only the
// position within the current record is kept, so a piece may end anywhere.
void ModuleCheck::FeedTrailer(const std::uint8_t* data, std::size_t n) {
    trailerBytes_ += n;
    while (n > 0) {
        if (recordLeft_ > 0) {
            const std::size_t skip = std::min(n, recordLeft_);
            recordLeft_ -= skip;
            data += skip;
            n -= skip;
            continue;
        }
        header_[headerUsed_++] = *data++;
        --n;
        if (headerUsed_ == header_.size()) {
            recordLeft_ = std::size_t{header_[2]} | (std::size_t{header_[3]} << 8);
            headerUsed_ = 0;
        }
    }
}

std::string ModuleCheck::CheckStart() const {
    if (received_ == 0) {
        return "empty, not a COD module";
    }
    const std::string_view head = head_;
    if (head.starts_with(kCodMagic) || head.starts_with(kZipMagic)) {
        return {};
    }
    // A server that cannot find the module often answers with a page instead (a 404 text, a login
    // or a portal), which begins with "<" once any blank lines or byte-order mark are skipped.
    std::string_view rest = head;
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
    }
    const std::size_t first = rest.find_first_not_of(" \t\r\n\f\v");
    if (first != std::string_view::npos && rest[first] == '<') {
        return "an HTML page, not a COD module";
    }
    return "does not begin like a COD module";
}

std::string ModuleCheck::Finish() {
    if (std::string reason = CheckStart(); !reason.empty()) {
        return reason;
    }
    if (expected_.size) {
        const std::string size = std::to_string(*expected_.size);
        if (received_ < static_cast<std::uint64_t>(*expected_.size)) {
            return "expected " + size + " bytes, got " + std::to_string(received_);
        }
        if (headerUsed_ != 0 || recordLeft_ != 0) {
            if (trailerBytes_ == 1) {
                return "1 byte after the expected " + size + " is not a signature record";
            }
            return std::to_string(trailerBytes_) + " bytes after the expected " + size +
                   " are not signature records";
        }
    }
    // A zip passes on its first bytes only when the whole of it is sound: even with a size and a
    // SHA-1 that match, what the publisher put there must be modules.
    if (std::string_view(head_).starts_with(kZipMagic)) {
        if (std::string reason = zip_.Finish(); !reason.empty()) {
            return reason;
        }
    }
    if (expected_.sha1 && sha1_.Final() != *expected_.sha1) {
        return "SHA-1 differs from the descriptor's";
    }
    return {};
}

}  // namespace retrieval

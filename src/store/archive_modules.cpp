#include "store/archive_modules.h"

#include <set>
#include <vector>

#include "retrieval/archive_address.h"
#include "retrieval/archive_index.h"
#include "store/store_lines.h"

namespace retrieval {
namespace {

// The capture time an archive's answer came from, read from the address it finally came from.
std::string CaptureStampOf(const std::string& finalUrl, const std::string& asked) {
    const std::optional<ArchiveAddress> reached = ParseArchiveAddress(finalUrl);
    return reached ? reached->stamp : asked;
}

bool NeverCaptured(const platform::Failure& failure) {
    return failure.kind == platform::FailureKind::kHttpStatus && failure.words.rfind("404", 0) == 0;
}

// The digest the index gives a body with the module's SHA-1, when the descriptor gives one. The
// descriptor's digest covers the module proper, so a capture with signatures appended has another:
// such a capture is found among the nearest all the same.
std::string ExpectedDigest(const ModuleExpectation& expected) {
    if (!expected.sha1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : *expected.sha1) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return Base32Sha1(hex);
}

// The captures of `original` that the index lists, or why it could not be asked.
platform::Result<std::vector<Capture>> ListedCaptures(const ArchiveSource& source, const std::string& original,
                                                      Fetcher& fetcher) {
    const std::string query = ModuleCapturesQuery(source.index, original);
    platform::Result<std::string> answer = fetcher.FetchText(query, kLargestIndexPage);
    if (!answer) return platform::Failure{platform::FailureKind::kOther, {}, IndexUnreadableLine(source.index, answer.failure().Text())};
    platform::Result<IndexPage> page = ReadIndexPage(*answer);
    if (!page) return platform::Failure{platform::FailureKind::kOther, {}, IndexUnreadableLine(source.index, page.failure().Text())};
    return std::move(page->rows);
}

// The one row nearest `stamp`: the capture the archive answered with when asked for that time.
std::optional<Capture> Nearest(const std::vector<Capture>& rows, const std::string& stamp) {
    std::vector<Capture> nearest = CapturesToTry(rows, stamp, {}, {}, 1);
    if (nearest.empty()) return std::nullopt;
    return nearest.front();
}

}  // namespace

std::optional<ArchiveSource> ArchiveSourceOf(const std::string& finalUrl, const std::string& index) {
    const std::optional<ArchiveAddress> address = ParseArchiveAddress(finalUrl);
    if (!address) return std::nullopt;
    return ArchiveSource{address->prefix, address->stamp, address->original,
                         index.empty() ? IndexAddress(address->prefix) : index};
}

platform::Result<ArchiveModule> FetchFromArchive(const ArchiveSource& source, ModuleFetch module, Fetcher& fetcher,
                                                 StoreObserver& observer) {
    const std::string original = module.address;
    module.quiet = true;
    module.address = CaptureAddress(source.prefix, source.stamp, original);
    platform::Result<platform::Response> response = fetcher.Fetch(module);
    if (response) return ArchiveModule{*response, CaptureStampOf(response->finalUrl, source.stamp)};
    if (NeverCaptured(response.failure())) return platform::Failure{platform::FailureKind::kNotInArchive, original, {}};
    if (response.failure().kind != platform::FailureKind::kNotACodModule) return response.failure();

    // The nearest capture is another build: the index names the others.
    platform::Result<std::vector<Capture>> rows = ListedCaptures(source, original, fetcher);
    if (!rows) return rows.failure();
    std::set<std::string> tried;
    // The archive answered with its nearest capture, whose time the failed fetch does not tell: the
    // index does, and the note names the capture turned down by it rather than by the time asked for.
    std::string turnedDown = source.stamp;
    if (const std::optional<Capture> nearest = Nearest(*rows, source.stamp)) {
        tried.insert(nearest->digest);
        turnedDown = nearest->stamp;
    }
    std::size_t attempts = 1;
    observer.AddNote(CaptureTurnedDownLine(original, turnedDown, response.failure().words));
    for (const Capture& capture :
         CapturesToTry(*rows, source.stamp, tried, ExpectedDigest(module.expected), kMostCapturesTried - 1)) {
        module.address = CaptureAddress(source.prefix, capture.stamp, capture.original);
        ++attempts;
        response = fetcher.Fetch(module);
        if (response) return ArchiveModule{*response, CaptureStampOf(response->finalUrl, capture.stamp)};
        if (response.failure().kind != platform::FailureKind::kNotACodModule) return response.failure();
        observer.AddNote(CaptureTurnedDownLine(original, capture.stamp, response.failure().words));
    }
    return platform::Failure{platform::FailureKind::kNoCaptureFits, original, std::to_string(attempts)};
}

}  // namespace retrieval

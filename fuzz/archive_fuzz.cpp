// libFuzzer entry point for what a web archive sends and what a user pastes of it: the reader of
// the archive index's answers, the choices made from its rows, and the taking apart of replay
// addresses.
//
// The whole input is read as an answer of the index, and so is what follows its first line; the
// first line is also taken as an address the way a user would paste it. Every check below is a
// property that must hold for any input: a failed check prints what broke and aborts, and
// libFuzzer keeps the input that did it.
#include "platform/text/ascii.h"
#include "retrieval/archive_address.h"
#include "retrieval/archive_index.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Prints the broken property and up to 300 bytes of the text it concerns, NUL bytes included.
[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "archive_fuzz: %s [", what);
    std::fwrite(detail.data(), 1, std::min<std::size_t>(detail.size(), 300), stderr);
    std::fputs("]\n", stderr);
    std::abort();
}

void Check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) Fail(what, detail);
}

bool StartsWithScheme(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

// A query goes to the archive as it is: nothing in it may end or split it.
void CheckQuery(std::string_view query, std::string_view from) {
    for (char c : query) {
        const auto byte = static_cast<unsigned char>(c);
        Check(byte > 0x20 && byte < 0x7F && c != '#', "a query holds a byte that is not plain address text", from);
    }
}

void CheckChoices(const std::vector<retrieval::Capture>& rows) {
    for (bool allVersions : {false, true}) {
        const std::vector<retrieval::Capture> chosen = retrieval::DescriptorsToStore(rows, allVersions);
        std::set<std::string> digests;
        for (const retrieval::Capture& row : chosen) {
            Check(retrieval::IsDescriptorCapture(row), "a row that is no descriptor's capture is stored", row.original);
            if (!row.digest.empty()) Check(digests.insert(row.digest).second, "a digest is stored twice", row.digest);
        }
    }
    const std::set<std::string> tried = {rows.empty() ? std::string() : rows.front().digest};
    const std::vector<retrieval::Capture> toTry = retrieval::CapturesToTry(rows, "20110304123456", tried, "", 8);
    Check(toTry.size() <= 8, "more captures to try than asked for");
    std::set<std::string> digests;
    for (const retrieval::Capture& row : toTry) {
        Check(row.status == "200", "a capture to try that did not answer 200", row.status);
        Check(!tried.contains(row.digest), "a digest already tried is tried again", row.digest);
        Check(digests.insert(row.digest).second, "a digest is tried twice", row.digest);
    }
}

void CheckIndexPage(std::string_view json) {
    const platform::Result<retrieval::IndexPage> page = retrieval::ReadIndexPage(json);
    if (!page.ok()) {
        Check(!page.failure().Text().empty(), "a refused answer says no reason");
        return;
    }
    for (const retrieval::Capture& row : page->rows) Check(row.length >= -1, "a length below -1", row.original);
    CheckChoices(page->rows);
    CheckQuery(retrieval::DescriptorsQuery("http://h/cdx", json.substr(0, 200), page->resumeKey), page->resumeKey);
}

void CheckAddress(std::string_view text) {
    CheckQuery(retrieval::ModuleCapturesQuery("http://h/cdx", text), text);
    (void)retrieval::StampSeconds(text);
    const std::string shown = retrieval::ShownStamp(text);
    Check(shown.empty() || retrieval::IsStamp(text), "a stamp shown for what is no stamp", text);

    const std::optional<retrieval::ArchiveAddress> parts = retrieval::ParseArchiveAddress(text);
    if (!parts) {
        Check(retrieval::AsCaptured(text) == text, "an address that is no replay address is changed", text);
        return;
    }
    Check(StartsWithScheme(parts->prefix) && parts->prefix.back() == '/', "a replay prefix of another shape", text);
    Check(retrieval::IsStamp(parts->stamp), "a stamp that is not 1 to 14 digits", text);
    Check(parts->flags.empty() || (parts->flags.size() == 3 && parts->flags[2] == '_'), "flags of another shape", text);
    Check(StartsWithScheme(parts->original), "an original address without its scheme and //", text);

    // Asked for as captured, the address takes itself apart into the same capture with "id_".
    const std::optional<retrieval::ArchiveAddress> again = retrieval::ParseArchiveAddress(retrieval::AsCaptured(text));
    Check(again.has_value() && again->prefix == parts->prefix && again->stamp == parts->stamp &&
              again->flags == "id_" && again->original == parts->original,
          "the capture's address does not take itself apart into the same capture", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find_first_of("\r\n");
    CheckIndexPage(input);
    if (lineEnd != std::string_view::npos) CheckIndexPage(input.substr(lineEnd + 1));
    CheckAddress(input.substr(0, lineEnd));
    return 0;
}

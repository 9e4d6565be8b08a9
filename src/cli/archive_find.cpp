/*
 * Walks an archive's index page by page, keeps the rows that are descriptor captures and pairs
 * those chosen for storing with their replay addresses. Fetching is left to the function passed
 * in, and the resume key of one answer goes into the next query until an answer brings none. A
 * failure on the way ends the search with an error, not a partial list.
 */
#include "cli/archive_find.h"

#include <set>
#include <utility>

#include "retrieval/archive_address.h"
#include "store/store_lines.h"

namespace shell {
namespace {

platform::Failure Unreadable(const std::string& index, const std::string& why) {
    return platform::Failure{platform::FailureKind::kOther, "", retrieval::IndexUnreadableLine(index, why)};
}

}  // namespace

platform::Result<std::vector<FoundDescriptor>> FindDescriptors(
    const std::string& prefix, const std::string& index, const std::string& addressPrefix, bool allVersions,
    const std::function<platform::Result<std::string>(const std::string& address)>& fetchText) {
    // Only the descriptors' rows are kept: the rest of an answer (pages, images, redirects) can
    // outnumber them many times over.
    std::vector<retrieval::Capture> rows;
    std::size_t rowsRead = 0;
    std::set<std::string> keysAsked;
    std::string key;
    for (int pages = 1;; ++pages) {
        // Checked before the fetch, so no query beyond the limit is sent.
        if (pages > kMostIndexPages) {
            return Unreadable(index, "it answered more than " + std::to_string(kMostIndexPages) + " pages");
        }
        const platform::Result<std::string> text = fetchText(retrieval::DescriptorsQuery(index, addressPrefix, key));
        if (!text.ok()) return Unreadable(index, text.failure().Text());
        platform::Result<retrieval::IndexPage> page = retrieval::ReadIndexPage(*text);
        if (!page.ok()) return Unreadable(index, page.failure().Text());
        // Counts rows before the filter, so the limit holds for all that the index sends, not just
        // for what is kept.
        rowsRead += page->rows.size();
        if (rowsRead > kMostIndexRows) {
            return Unreadable(index, "it answered more than " + std::to_string(kMostIndexRows) + " rows");
        }
        for (retrieval::Capture& row : page->rows) {
            if (retrieval::IsDescriptorCapture(row)) rows.push_back(std::move(row));
        }
        if (page->resumeKey.empty()) break;
        // A key asked for before would answer the same pages again, and again: a loop, not a search.
        keysAsked.insert(key);
        // The key just used is already in the set, so a page that names itself as the next one is
        // caught too.
        if (keysAsked.contains(page->resumeKey)) {
            return Unreadable(index, "it gave the resume key of an earlier page again");
        }
        key = std::move(page->resumeKey);
    }
    std::vector<FoundDescriptor> found;
    for (retrieval::Capture& capture : retrieval::DescriptorsToStore(rows, allVersions)) {
        // Built before the capture is moved from, as it reads two of its fields.
        std::string address = retrieval::CaptureAddress(prefix, capture.stamp, capture.original);
        found.push_back(FoundDescriptor{std::move(address), std::move(capture)});
    }
    return found;
}

}  // namespace shell

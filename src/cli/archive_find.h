// The search of a web archive's index for every descriptor captured under an address, for --find:
// the index asked page after page, and of its rows the captures to store.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/failure/result.h"
#include "retrieval/archive_index.h"

namespace shell {

// The most pages, and rows in all, one search takes from the index: far past any real archive's
// answer for one host, and a bound on the time and memory of an index that never stops answering.
inline constexpr int kMostIndexPages = 10000;
inline constexpr std::size_t kMostIndexRows = 1000000;

struct FoundDescriptor {
    std::string address;  // CaptureAddress(prefix, stamp, original): the capture as captured
    retrieval::Capture capture;
};

// Asks the index at `index` for every descriptor captured under `addressPrefix`, page after page
// (each page's resume key asks for the next; an empty key ends the search), and returns
// DescriptorsToStore of all the rows, as addresses of their captures through `prefix`. `fetchText`
// fetches one page (at most retrieval::kLargestIndexPage bytes). A page that cannot be fetched or
// read fails the whole search, and so does an index that repeats a resume key or answers more than
// kMostIndexPages pages or kMostIndexRows rows: the failure (kind kOther) says "the archive's index
// at <index> could not be read: <why>".
platform::Result<std::vector<FoundDescriptor>> FindDescriptors(
    const std::string& prefix, const std::string& index, const std::string& addressPrefix, bool allVersions,
    const std::function<platform::Result<std::string>(const std::string& address)>& fetchText);

}  // namespace shell

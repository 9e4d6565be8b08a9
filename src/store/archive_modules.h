// The modules of a package from a web archive: each from the capture nearest the descriptor's that
// passes the module's checks. The archive is asked for the nearest capture first; when that one is
// another build, its index names the others, and the nearest of those are tried in turn.
#pragma once

#include <optional>
#include <string>

#include "platform/failure/result.h"
#include "store/package_store.h"

namespace retrieval {

// The most captures of one module tried, the nearest included.
inline constexpr std::size_t kMostCapturesTried = 8;

// Where a descriptor that came from `finalUrl` (its address after every redirect) comes from, when
// that is a capture in a web archive: its replay prefix, capture time and original address, and
// the archive's index (`index`, or the one its prefix implies when `index` is empty).
std::optional<ArchiveSource> ArchiveSourceOf(const std::string& finalUrl, const std::string& index = {});

// A module fetched from an archive: the response it ended with, and the capture time it came from.
struct ArchiveModule {
    platform::Response response;
    std::string stamp;
};

// Fetches `module`, whose address is the module's original address, through the archive `source`
// names. A failure is one the observer has not heard: "not in the archive" for a module never
// captured, how many captures were tried when none passes the module's checks, or why the archive
// could not be asked. Each capture turned down is a note the observer hears.
platform::Result<ArchiveModule> FetchFromArchive(const ArchiveSource& source, ModuleFetch module, Fetcher& fetcher,
                                                 StoreObserver& observer);

}  // namespace retrieval

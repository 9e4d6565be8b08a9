// Web archives' replay addresses: <replay prefix><stamp><flags>/<original address>, as the Wayback
// Machine and the replay software national and university archives run (OpenWayback, pywb) write
// them. Pure functions of text.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace retrieval {

// The Wayback Machine's replay prefix, which `--archive wayback` stands for.
inline constexpr std::string_view kWaybackPrefix = "https://web.archive.org/web/";

// A replay address taken apart.
struct ArchiveAddress {
    // Up to and including the "/" before the stamp: "https://web.archive.org/web/". Its scheme is
    // http or https, in lower case.
    std::string prefix;
    // 1 to 14 digits of UTC time, yyyyMMddhhmmss; a shorter one means "about then".
    std::string stamp;
    // The two-letter flag and underscore after the stamp ("id_", "im_"), or "".
    std::string flags;
    // The original address with its scheme and "//" ("http:/" in the replay address is read as
    // "http://"); query and fragment as they came.
    std::string original;
};

// The parts of `address` when it has the shape of a replay address: a path segment of 1 to 14
// digits, optionally followed by a two-letter flag and "_", followed by "/" and an original address
// that starts with http:/ or https:/ (any case). An ordinary address with numbers in its path
// ("…/downloads/2012/09/App.jad") is none: what follows its digits is no address.
std::optional<ArchiveAddress> ParseArchiveAddress(std::string_view address);

// The address that asks the archive at `prefix` for `original` as captured (the "id_" flag: the
// bytes as recorded, no banner, no rewriting), nearest to `stamp`. The "//" of the original stays.
std::string CaptureAddress(std::string_view prefix, std::string_view stamp, std::string_view original);

// `address` asking for its capture as captured: a replay address with its flags replaced by "id_";
// any other address as it is.
std::string AsCaptured(std::string_view address);

// The replay prefix `--archive` names: "wayback" stands for kWaybackPrefix; any other text is taken
// as given, with "/" added when it does not end in one. "" when `given` is neither "wayback" nor an
// http:// or https:// address with a host, or holds a blank, a control character, "?" or "#".
std::string ReplayPrefix(std::string_view given);

// Where the archive at `prefix` answers queries over its captures: "<scheme>://<host>/cdx/search/cdx"
// for a prefix whose path ends in "/web/" (the Wayback layout), "<prefix>cdx" for any other (a pywb
// collection, "…/<collection>/" → "…/<collection>/cdx").
std::string IndexAddress(std::string_view prefix);

// Whether `text` is a stamp: 1 to 14 digits.
bool IsStamp(std::string_view text);

// A 14-digit stamp of `moment` in UTC.
std::string StampOf(std::chrono::system_clock::time_point moment);

// The seconds since 1970 in UTC of the earliest moment `stamp` stands for (missing digits as the
// period's start: "2011" is 2011-01-01 00:00:00); for comparing how near captures are.
std::int64_t StampSeconds(std::string_view stamp);

// A capture time as a person reads it: "2011-03-04 12:34" for "20110304123456"; a shorter stamp as
// far as it goes ("2011-03" for "201103").
std::string ShownStamp(std::string_view stamp);

// The line that names where the package came from: "from the web archive, captured 2011-03-04 12:34".
std::string FromArchiveLine(std::string_view stamp);

// The address of the Wayback Machine's newest capture of `original` as of `nowStamp` (14 digits),
// for a server that is gone: kWaybackPrefix + nowStamp + "/" + original.
std::string WaybackAddress(std::string_view original, std::string_view nowStamp);

}  // namespace retrieval

#include "retrieval/archive_address.h"

#include <cstddef>

#include "platform/text/ascii.h"

namespace retrieval {
namespace {

constexpr std::size_t kStampDigits = 14;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of "http://" or "https://" at the start of `text` (any case), or 0.
std::size_t SchemeLength(std::string_view text) {
    if (platform::StartsWithNoCase(text, "http://")) return 7;
    if (platform::StartsWithNoCase(text, "https://")) return 8;
    return 0;
}

// `text` with the letters of its first `count` characters in lower case.
std::string LowerFirst(std::string_view text, std::size_t count) {
    std::string out(text);
    for (std::size_t i = 0; i < count && i < out.size(); ++i) out[i] = platform::FoldAscii(out[i]);
    return out;
}

// The original address at the start of `text` ("http:/host/…", "https://host/…", any case), with
// its scheme in lower case and its "//" whole; none when `text` does not start with one or names
// no host. Some replay software and some browsers fold the "//" of an address in a path to "/".
std::optional<std::string> OriginalAddress(std::string_view text) {
    std::size_t schemeEnd;  // just past the ":"
    if (platform::StartsWithNoCase(text, "http:/")) {
        schemeEnd = 5;
    } else if (platform::StartsWithNoCase(text, "https:/")) {
        schemeEnd = 6;
    } else {
        return std::nullopt;
    }
    std::size_t rest = schemeEnd + 1;  // past the one "/" both forms have
    if (rest < text.size() && text[rest] == '/') ++rest;
    if (rest >= text.size() || text[rest] == '/' || text[rest] == '?' || text[rest] == '#') return std::nullopt;
    std::string original = LowerFirst(text.substr(0, schemeEnd), schemeEnd);
    original += "//";
    original += text.substr(rest);
    return original;
}

int FieldValue(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil); month 1 to 12, day 1 to 31 (a day past the month's end runs into the next).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void AppendPadded(std::string& out, std::int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0) out += '-';
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

}  // namespace

std::optional<ArchiveAddress> ParseArchiveAddress(std::string_view address) {
    const std::size_t scheme = SchemeLength(address);
    if (scheme == 0) return std::nullopt;
    const std::size_t hostEnd = address.find('/', scheme);
    if (hostEnd == std::string_view::npos || hostEnd == scheme) return std::nullopt;
    // The replay prefix holds no query or fragment: the first "?" or "#" ends the search for the
    // stamp (an original address may hold either after it).
    const std::size_t pathEnd = address.find_first_of("?#", hostEnd);
    for (std::size_t slash = hostEnd; slash < address.size() && slash < pathEnd; slash = address.find('/', slash + 1)) {
        std::size_t at = slash + 1;
        const std::size_t stampStart = at;
        while (at < address.size() && IsDigit(address[at]) && at - stampStart < kStampDigits + 1) ++at;
        const std::size_t stampLength = at - stampStart;
        if (stampLength == 0 || stampLength > kStampDigits) continue;
        std::size_t flagsLength = 0;
        if (at + 2 < address.size() && IsLetter(address[at]) && IsLetter(address[at + 1]) && address[at + 2] == '_') {
            flagsLength = 3;
        }
        const std::size_t after = at + flagsLength;
        if (after >= address.size() || address[after] != '/') continue;
        std::optional<std::string> original = OriginalAddress(address.substr(after + 1));
        if (!original) continue;
        ArchiveAddress parts;
        parts.prefix = LowerFirst(address.substr(0, stampStart), scheme);
        parts.stamp = std::string(address.substr(stampStart, stampLength));
        parts.flags = std::string(address.substr(at, flagsLength));
        parts.original = std::move(*original);
        return parts;
    }
    return std::nullopt;
}

std::string CaptureAddress(std::string_view prefix, std::string_view stamp, std::string_view original) {
    std::string address(prefix);
    if (address.empty() || address.back() != '/') address += '/';
    address += stamp;
    address += "id_/";
    address += original;
    return address;
}

std::string AsCaptured(std::string_view address) {
    const std::optional<ArchiveAddress> parts = ParseArchiveAddress(address);
    if (!parts) return std::string(address);
    return CaptureAddress(parts->prefix, parts->stamp, parts->original);
}

std::string ReplayPrefix(std::string_view given) {
    if (given == "wayback") return std::string(kWaybackPrefix);
    const std::size_t scheme = SchemeLength(given);
    if (scheme == 0 || scheme == given.size() || given[scheme] == '/') return "";
    // The stamp is written right after the prefix: after a query or a fragment it would be no stamp.
    for (const char c : given) {
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '?' || c == '#') return "";
    }
    std::string prefix(given);
    if (prefix.back() != '/') prefix += '/';
    return prefix;
}

std::string IndexAddress(std::string_view prefix) {
    std::string withSlash(prefix);
    if (withSlash.empty() || withSlash.back() != '/') withSlash += '/';
    const std::size_t scheme = SchemeLength(withSlash);
    const std::size_t hostEnd = withSlash.find('/', scheme);
    const std::string_view path = std::string_view(withSlash).substr(hostEnd);
    if (scheme != 0 && path.size() >= 5 && path.ends_with("/web/")) {
        return withSlash.substr(0, hostEnd) + "/cdx/search/cdx";
    }
    return withSlash + "cdx";
}

bool IsStamp(std::string_view text) {
    if (text.empty() || text.size() > kStampDigits) return false;
    for (char c : text) {
        if (!IsDigit(c)) return false;
    }
    return true;
}

std::string StampOf(std::chrono::system_clock::time_point moment) {
    using namespace std::chrono;
    const auto day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{floor<seconds>(moment - day)};
    std::string stamp;
    AppendPadded(stamp, static_cast<int>(date.year()), 4);
    AppendPadded(stamp, static_cast<unsigned>(date.month()), 2);
    AppendPadded(stamp, static_cast<unsigned>(date.day()), 2);
    AppendPadded(stamp, time.hours().count(), 2);
    AppendPadded(stamp, time.minutes().count(), 2);
    AppendPadded(stamp, time.seconds().count(), 2);
    return stamp;
}

std::int64_t StampSeconds(std::string_view stamp) {
    // The leading digits only, so that any text gives a number; the missing ones stand for the
    // start of the period the given ones name ("2011" is its first second, "20111" is October).
    std::string digits;
    for (char c : stamp) {
        if (!IsDigit(c) || digits.size() == kStampDigits) break;
        digits += c;
    }
    digits.append(kStampDigits - digits.size(), '0');
    const std::string_view d(digits);
    const std::int64_t year = FieldValue(d.substr(0, 4));
    // A month or day of 0 (a stamp that stops within it, or a bad one) is the first; past the
    // calendar's end is its last, so that a broken stamp still compares near where it points.
    int month = FieldValue(d.substr(4, 2));
    int day = FieldValue(d.substr(6, 2));
    month = month < 1 ? 1 : (month > 12 ? 12 : month);
    day = day < 1 ? 1 : (day > 31 ? 31 : day);
    const std::int64_t hours = FieldValue(d.substr(8, 2));
    const std::int64_t minutes = FieldValue(d.substr(10, 2));
    const std::int64_t secs = FieldValue(d.substr(12, 2));
    return DaysFromCivil(year, month, day) * 86400 + hours * 3600 + minutes * 60 + secs;
}

std::string ShownStamp(std::string_view stamp) {
    if (!IsStamp(stamp)) return "";
    std::string shown(stamp.substr(0, 4));
    if (stamp.size() >= 6) shown += "-" + std::string(stamp.substr(4, 2));
    if (stamp.size() >= 8) shown += "-" + std::string(stamp.substr(6, 2));
    // An hour alone reads as no time at all; the time is shown once it has its minutes.
    if (stamp.size() >= 12) shown += " " + std::string(stamp.substr(8, 2)) + ":" + std::string(stamp.substr(10, 2));
    return shown;
}

std::string FromArchiveLine(std::string_view stamp) {
    const std::string shown = ShownStamp(stamp);
    if (shown.empty()) return "from the web archive";
    return "from the web archive, captured " + shown;
}

std::string WaybackAddress(std::string_view original, std::string_view nowStamp) {
    std::string address(kWaybackPrefix);
    address += nowStamp;
    address += '/';
    address += original;
    return address;
}

}  // namespace retrieval

/*
 * Converts between HTTP date text and system_clock time points, and turns a Retry-After value into
 * a wait. Parsing splits the text into words, reads each as a number, month or time of day, and
 * lets Compose turn the results into one instant. The helpers mark a bad word with -1 or 0 instead
 * of stopping, so Compose is where those marks become an empty result. Formatting runs the same
 * calendar arithmetic backwards. Nothing is kept between calls.
 */
#include "platform/net/http_date.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text/ascii.h"

namespace platform {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Starts at Thursday because 1970-01-01 was one, so a day count modulo 7 is the index.
constexpr std::array<std::string_view, 7> kWeekdays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
// A wait longer than this is as good as never; it keeps the arithmetic far from overflowing.
constexpr std::int64_t kLongestWaitSeconds = std::int64_t{1} << 40;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so the 399 makes it round down: January of year 0 becomes
    // year -1, era -1, year 399 of that era.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Months from March on repeat a 153-day pattern every five. November 6 is month 8: (153 * 8 +
    // 2) / 5 = 245, plus 6 - 1 gives day 250.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days; 719468 is the count from 0000-03-01 to 1970-01-01,
    // which so becomes day 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The text split at spaces, commas and dashes.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // Runs one step past the end so that the last word is stored too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ' && text[i] != ',' && text[i] != '-' && text[i] != '\t') continue;
        // Separators in a row, as in ", ", yield no empty word; ParseHttpDate relies on the word
        // count.
        if (i > start) words.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    return words;
}

// A plain decimal number of 1 to `maxDigits` digits, or -1.
std::int64_t Number(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) return -1;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

int Month(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (EqualsNoCase(name, kMonths[i])) return static_cast<int>(i) + 1;
    return 0;
}

// "08:49:37" as seconds into the day, or -1.
std::int64_t TimeOfDay(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return -1;
    const std::int64_t h = Number(text.substr(0, 2), 2);
    const std::int64_t m = Number(text.substr(3, 2), 2);
    const std::int64_t s = Number(text.substr(6, 2), 2);
    // Second 60 admits a leap second: 23:59:60 gives 86400, which Compose carries into the next
    // day.
    if (h < 0 || m < 0 || s < 0 || h > 23 || m > 59 || s > 60) return -1;
    return h * 3600 + m * 60 + s;
}

std::optional<system_clock::time_point> Compose(std::int64_t year, int month, std::int64_t day, std::int64_t time) {
    // Catches the marks of the helpers: -1 from Number and TimeOfDay, 0 from Month.
    if (year < 0 || month == 0 || day < 1 || day > 31 || time < 0) return std::nullopt;
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    return system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(seconds(days * 86400 + time)));
}

}  // namespace

// The number of words tells the forms apart. The weekday is not compared with the date.
std::optional<system_clock::time_point> ParseHttpDate(std::string_view text) {
    const std::vector<std::string_view> w = Words(text);
    // "Sun Nov 6 08:49:37 1994"
    if (w.size() == 5 && Month(w[1]) != 0) return Compose(Number(w[4], 4), Month(w[1]), Number(w[2], 2), TimeOfDay(w[3]));
    // "Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT"
    if (w.size() != 6 || !EqualsNoCase(w[5], "GMT")) return std::nullopt;
    std::int64_t year = Number(w[3], 4);
    // A two-digit year is the one of 1970 to 2069 it ends with.
    if (w[3].size() == 2 && year >= 0) year += year < 70 ? 2000 : 1900;
    else if (w[3].size() != 4) return std::nullopt;
    return Compose(year, Month(w[2]), Number(w[1], 2), TimeOfDay(w[4]));
}

std::string FormatHttpDate(system_clock::time_point when) {
    const std::int64_t total = std::chrono::duration_cast<seconds>(when.time_since_epoch()).count();
    std::int64_t days = total / 86400;
    std::int64_t time = total % 86400;
    // Brings times before 1970 into a day's range: -1 second becomes day -1 at 86399, 23:59:59.
    if (time < 0) {
        time += 86400;
        --days;
    }
    // The inverse of DaysFromCivil.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days counted so far, so that dividing by 365 gives whole years.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month counted from March: day 250 gives 1252 / 153 = 8, then day 250 - 245 + 1 = 6 and month
    // 11, November 6.
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    const auto two = [](std::int64_t n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    // The second modulo keeps the index from going negative: day -1 gives 6, Wednesday.
    return std::string(kWeekdays[static_cast<std::size_t>(((days % 7) + 7) % 7)]) + ", " + two(day) + " " +
           std::string(kMonths[month - 1]) + " " + std::to_string(year) + " " + two(time / 3600) + ":" +
           two(time / 60 % 60) + ":" + two(time % 60) + " GMT";
}

std::optional<seconds> ParseRetryAfter(std::string_view value, system_clock::time_point now) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    if (value.find_first_not_of("0123456789") == std::string_view::npos) {
        // Twelve digits stay below the longest wait and fit the integer; longer values are not
        // read at all.
        const std::int64_t delay = value.size() > 12 ? kLongestWaitSeconds : Number(value, 12);
        return seconds(std::min(delay, kLongestWaitSeconds));
    }
    const std::optional<system_clock::time_point> when = ParseHttpDate(value);
    if (!when) return std::nullopt;
    // A date already past means no wait, which differs from the empty result for an unreadable
    // value.
    if (*when <= now) return seconds(0);
    // Rounded up, so that the wait never ends before the date.
    const auto left = std::chrono::ceil<seconds>(*when - now);
    return std::min(left, seconds(kLongestWaitSeconds));
}

}  // namespace platform

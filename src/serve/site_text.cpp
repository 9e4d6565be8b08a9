/*
 * Produces the text the package server sends and interprets the text it receives. The index page
 * is built from package listings, with names percent-encoded in links and escaped as HTML where
 * they are shown. A descriptor is copied line by line, and full module addresses in it become
 * local names, so that a handset asks this server for them. The rest turns request paths, dates
 * and byte ranges into values and formats the access line. The functions keep no state between
 * calls; input that cannot be read gives nullopt, an empty text or the answer for a whole file.
 */
#include "serve/site_text.h"

#include "platform/net/http_date.h"
#include "platform/text/ascii.h"
#include "platform/text/decode.h"
#include "retrieval/module_names.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace shell {
namespace {

struct CivilTime {
    std::int64_t year;
    int month, day, hour, minute, second;  // month 1-12
};

// The date and time of day, in UTC, of a moment in seconds since 1970-01-01.
CivilTime CivilFromSeconds(std::int64_t seconds) {
    const std::chrono::sys_seconds moment{std::chrono::seconds(seconds)};
    // floor rounds towards the past for moments before 1970 too, so the time of day is never
    // negative: second -1 is 23:59:59 on 1969-12-31, not a minus second on 1970-01-01.
    const std::chrono::sys_days day = std::chrono::floor<std::chrono::days>(moment);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{moment - day};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

// The decimal number that is all of `text`; nullopt for an empty text or any other character.
// Numbers too big for the type are capped: no range or date here comes near them.
std::optional<std::int64_t> Decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // The test comes before the multiplication, so the sum cannot overflow: the largest value
        // let through, times ten plus nine, still fits. A capped value stays capped, while the
        // remaining characters are still checked for being digits.
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (c - '0');
    }
    return value;
}

// `bytes` (UTF-8 or Windows-1252, as the window reads them) as HTML text in ASCII: markup
// characters escaped and every other character as a numeric reference.
std::string HtmlText(std::string_view bytes) {
    const std::string utf8 = retrieval::StoredName(bytes);
    std::string html;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80) {
            switch (lead) {
            case '&': html += "&amp;"; break;
            case '<': html += "&lt;"; break;
            case '>': html += "&gt;"; break;
            case '"': html += "&quot;"; break;
            case '\'': html += "&#39;"; break;
            default:
                // Control characters have no place in a page's text.
                if (lead < 0x20 || lead == 0x7f) html += ' ';
                else html += static_cast<char>(lead);
            }
            ++i;
            continue;
        }
        // The lead byte tells the length of the sequence and gives its top bits; each following
        // byte adds six. For C3 A9 the length is 2, the lead leaves 3, and 3 * 64 + 41 makes
        // "&#233;". The bound in the loop keeps a sequence cut off at the end from reading past
        // the text.
        const int length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        unsigned long code = lead & (length == 4 ? 0x07 : length == 3 ? 0x0f : 0x1f);
        for (int k = 1; k < length && i + k < utf8.size(); ++k) code = (code << 6) | (utf8[i + k] & 0x3f);
        html += "&#" + std::to_string(code) + ";";
        i += length;
    }
    return html;
}

// Accepts "RIM-COD-URL" alone or with a dash and a number, in either case of letters:
// "RIM-COD-URL-12" passes, "RIM-COD-URL-" and "RIM-COD-URLS" do not. The 11 below is the length of
// that prefix.
bool IsModuleEntryKey(std::string_view key) {
    if (!platform::StartsWithNoCase(key, "RIM-COD-URL")) return false;
    const std::string_view rest = key.substr(11);
    return rest.empty() || (rest.size() > 1 && rest[0] == '-' && Decimal(rest.substr(1)).has_value());
}

bool IsFullAddress(std::string_view value) {
    return platform::StartsWithNoCase(value, "http://") || platform::StartsWithNoCase(value, "https://");
}

// One descriptor line, without its line break, as a handset is to receive it.
std::string LocalLine(std::string_view line) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::string(line);
    const std::string_view key = platform::TrimAscii(line.substr(0, colon));
    const std::string_view value = platform::TrimAscii(line.substr(colon + 1));
    // A line with another key, or with a module entry that is not a full address, is passed on
    // unchanged, its spacing included.
    if (!IsModuleEntryKey(key) || !IsFullAddress(value)) return std::string(line);
    return std::string(line.substr(0, colon)) + ": " + PercentEncoded(retrieval::ResolveEntry({}, value).storedName);
}

}  // namespace

// Builds one list item per package, in the order given. A package without a name is shown by its
// folder, and an empty version, vendor or description leaves out its punctuation as well.
std::string IndexPage(const std::vector<PackageListing>& packages) {
    std::string page =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n"
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\n"
        "<title>Stored applications</title></head>\n<body>\n<h1>Stored applications</h1>\n";
    if (packages.empty()) return page + "<p>No application is stored here.</p>\n</body></html>\n";
    page += "<ul>\n";
    for (const auto& p : packages) {
        // Appended piece by piece: GCC 12 warns falsely about "text" + std::string here.
        page += "<li><a href=\"/";
        // The two names are encoded separately and the slash is added between them, because
        // PercentEncoded would turn a slash into %2F.
        page += PercentEncoded(p.folder);
        page += '/';
        page += PercentEncoded(p.descriptorFile);
        page += "\">";
        page += HtmlText(p.name.empty() ? p.folder : p.name);
        page += "</a>";
        if (!p.version.empty()) page.append(" ").append(HtmlText(p.version));
        if (!p.vendor.empty()) page.append(" (").append(HtmlText(p.vendor)).append(")");
        if (!p.description.empty()) page.append("<br>").append(HtmlText(p.description));
        page += "</li>\n";
    }
    return page + "</ul>\n</body></html>\n";
}

// Copies the descriptor with its line breaks and its order of lines kept; only the lines that
// LocalLine rewrites differ. A last line without a break gets none.
std::string WithLocalModuleEntries(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    std::size_t start = 0;
    while (start < body.size()) {
        auto end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = body.size();
        out += LocalLine(body.substr(start, end - start));
        // The line break as it was: CR LF, LF or CR.
        std::size_t next = end;
        // CR is tried before LF, so CR LF is taken as one break. An empty line still moves `next`
        // on by at least one character, which keeps the loop from standing still.
        if (next < body.size() && body[next] == '\r') ++next;
        if (next < body.size() && body[next] == '\n') ++next;
        out.append(body.substr(end, next - end));
        start = next;
    }
    return out;
}

// The last dot decides, so "a.cod.jad" is a descriptor. An empty result means the name has none of
// the three extensions.
std::string MediaTypeFor(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string_view extension = fileName.substr(dot);
    if (platform::EqualsNoCase(extension, ".jad")) return "text/vnd.sun.j2me.app-descriptor";
    if (platform::EqualsNoCase(extension, ".cod")) return "application/vnd.rim.cod";
    if (platform::EqualsNoCase(extension, ".alx")) return "application/xml";
    return {};
}

std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%41" gives "A", while "%4" at the end fails the
        // whole text. Decoded bytes are not decoded again, so "%2541" gives "%41".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = platform::HexDigitValue(text[i + 1]), low = platform::HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string PercentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // The unsigned value keeps the shift below within kHex; a negative char would index before
        // the table. A space becomes %20, and the bytes C3 A9 become %C3%A9.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string HttpDate(std::int64_t seconds) {
    return platform::FormatHttpDate(std::chrono::system_clock::time_point(std::chrono::seconds(seconds)));
}

std::optional<std::int64_t> ParseHttpDate(std::string_view text) {
    const auto when = platform::ParseHttpDate(platform::TrimAscii(text));
    if (!when) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::seconds>(when->time_since_epoch()).count();
}

// Sets `range`, with both ends included, only when the answer is Part. For a size of 1000,
// "bytes=0-499" gives 0 to 499, "bytes=900-" gives 900 to 999 and "bytes=1000-" is Unsatisfiable.
RangeAnswer ResolveRange(std::string_view header, std::int64_t size, ByteRange& range) {
    header = platform::TrimAscii(header);
    if (!platform::StartsWithNoCase(header, "bytes=")) return RangeAnswer::Whole;
    const std::string_view bounds = platform::TrimAscii(header.substr(6));
    const auto dash = bounds.find('-');
    // A list of several ranges is not split up: the whole file answers it, as it does a header in
    // another unit.
    if (dash == std::string_view::npos || bounds.find(',') != std::string_view::npos) return RangeAnswer::Whole;
    const auto first = Decimal(platform::TrimAscii(bounds.substr(0, dash)));
    const auto last = Decimal(platform::TrimAscii(bounds.substr(dash + 1)));
    if (!first) {
        // The last `last` bytes.
        if (!last) return RangeAnswer::Whole;
        // With nothing to send there is no last byte to name: an empty file would end at -1. A
        // count above the size starts at 0, so "bytes=-5000" of 1000 bytes gives 0 to 999, and
        // "bytes=-200" gives 800 to 999.
        if (*last == 0 || size == 0) return RangeAnswer::Unsatisfiable;
        range = {std::max<std::int64_t>(0, size - *last), size - 1};
        return RangeAnswer::Part;
    }
    // Empty text after the dash means up to the end. Other text that is no number, or an end
    // before the start as in "500-200", makes the header count as absent.
    if (!platform::TrimAscii(bounds.substr(dash + 1)).empty() && (!last || *last < *first)) return RangeAnswer::Whole;
    if (*first >= size) return RangeAnswer::Unsatisfiable;
    // An end past the file is drawn back to its last byte: "900-5000" of 1000 bytes gives 900 to
    // 999.
    range = {*first, last ? std::min(*last, size - 1) : size - 1};
    return RangeAnswer::Part;
}

std::string AccessLine(std::int64_t unixSeconds, std::string_view client, std::string_view method,
                       std::string_view target, std::string_view version, int status, std::int64_t bytes) {
    const CivilTime t = CivilFromSeconds(unixSeconds);
    char when[40];
    std::snprintf(when, sizeof when, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(t.year), t.month,
                  t.day, t.hour, t.minute, t.second);
    std::string request;
    const std::string raw = std::string(method) + " " + std::string(target) + " " + std::string(version);
    for (const char c : raw) {
        const auto b = static_cast<unsigned char>(c);
        // Quotes, backslashes, control characters and bytes outside ASCII are escaped, so that a
        // request cannot close the quoted field early or break the log line in two.
        if (b < 0x20 || b >= 0x7f || c == '"' || c == '\\') {
            platform::AppendEscapedByte(request, b);
        } else {
            request += c;
        }
    }
    return std::string(when) + " " + std::string(client) + " \"" + request + "\" " + std::to_string(status) + " " +
           std::to_string(bytes);
}

}  // namespace shell

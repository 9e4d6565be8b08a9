// The stand-in archive's index: a query's parameters, the rows they select, and the JSON (or plain)
// answer, as the Wayback CDX server gives them.
#include "support/web_archive_index.h"

#include <algorithm>
#include <array>
#include <optional>
#include <regex>
#include <tuple>
#include <utility>

#include "support/web_archive.h"

namespace testsupport {

namespace {

// Turns a query string and a set of index rows into one HTTP reply. AnswerIndexQuery first sets
// the dialect flag, since field lookup and filter matching both read it, then parses the
// parameters into settings and answers 400 at the first bad one. The rows are sorted by key and
// time, cut down by scope, dates, filters and collapse, paged, and written as JSON or plain text.
// Fields travel through all of this as positions in the two name tables, so those tables and Field
// must keep the same order.
constexpr std::array<const char*, 7> kFields = {"urlkey", "timestamp", "original", "mimetype",
                                                "statuscode", "digest", "length"};

// A pywb collection's index names the same fields its own way.
constexpr std::array<const char*, 7> kPywbFields = {"urlkey", "timestamp", "url", "mime", "status", "digest", "length"};

// Which of the dialects the query at hand speaks: set for each answer, read by FieldIndex.
thread_local bool tPywb = false;

// The dialects differ only in names: a position found under one table means the same field in the
// other, so code past this point can work with numbers alone.
const std::array<const char*, 7>& FieldNames() { return tPywb ? kPywbFields : kFields; }

// Looks a name up in the current dialect only and case-sensitively: "mime" gives 3 for pywb and
// nothing for the CDX server, where "mimetype" gives 3. Callers turn an empty result into a 400.
std::optional<std::size_t> FieldIndex(const std::string& name) {
    for (std::size_t i = 0; i < FieldNames().size(); ++i)
        if (name == FieldNames()[i]) return i;
    return std::nullopt;
}

// The cases follow the order of kFields, and the default takes 6, so a field added to the tables
// needs its own case here. The result refers into the row and lasts no longer than it does.
const std::string& Field(const IndexRow& row, std::size_t i) {
    switch (i) {
        case 0: return row.urlkey;
        case 1: return row.timestamp;
        case 2: return row.original;
        case 3: return row.mimetype;
        case 4: return row.statuscode;
        case 5: return row.digest;
        default: return row.length;
    }
}

// An empty string passes, so a caller that needs a number must test for that itself. The length
// cap is what keeps a later std::stoul from overflowing.
bool Digits(const std::string& s, std::size_t most) {
    return s.size() <= most && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The -1 for a character that is no hex digit lets Decode test both digits before it uses them.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding, as a servlet decodes its parameters: "+" is a space, "%XX" a byte.
std::string Decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            // A "%" without two hex digits after it falls through to the last branch and stays as
            // it is: "%2C" becomes 2 * 16 + 12 = 44, a comma, while "%2" and "%zz" come out
            // unchanged.
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Form encoding: letters, digits and ".-*_" stay, a space is "+", anything else "%XX".
std::string Encode(const std::string& s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        // The unsigned copy keeps the table index below in 0 to 15; a byte from 0x80 up could be
        // negative as a plain char, and so would its shifted value.
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
            c == '*' || c == '_') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string Json(const std::string& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

Reply BadQuery(const std::string& why) {
    Reply r = Reply::withStatus(400, "Bad Request", "org.archive.util.io.RuntimeIOException: " + why + "\n");
    r.headers.emplace_back("Content-Type", "text/plain");
    return r;
}

// One parsed filter condition. The CDX dialect uses only the pattern, while pywb picks by `how`
// between pattern and text.
struct Filter {
    bool negated;
    std::size_t field;
    std::regex pattern;
    // pywb's forms: the text contained (none), equal (=) or a pattern matched from the start (~).
    char how = '~';
    std::string text;

    // The CDX pattern must match the whole value, so "statuscode:20" rejects 200 and
    // "statuscode:20." accepts it. In pywb "~status:20" accepts 200, because its match is tied
    // only to the start. Comparing with `negated` flips the result for a "!" filter.
    bool Passes(const std::string& value) const {
        bool match = false;
        if (!tPywb) match = std::regex_match(value, pattern);
        else if (how == '=') match = value == text;
        else if (how == '~') match = std::regex_search(value, pattern, std::regex_constants::match_continuous);
        else match = value.find(text) != std::string::npos;
        return match != negated;
    }
};

// A pywb filter: "[!][=|~]field:expression".
std::optional<Filter> PywbFilter(const std::string& value) {
    // The zero replaces the default '~', so a filter without a mark means "contains".
    Filter filter{false, 0, std::regex(), 0, {}};
    std::string form = value;
    if (!form.empty() && form[0] == '!') {
        filter.negated = true;
        form.erase(0, 1);
    }
    if (!form.empty() && (form[0] == '=' || form[0] == '~')) {
        filter.how = form[0];
        form.erase(0, 1);
    }
    // Only the first colon separates, so the expression may hold more of them, as an address does.
    // "!~status:3.." gives a negated pattern "3.." on field 4.
    const std::size_t colon = form.find(':');
    const auto i = FieldIndex(form.substr(0, colon));
    if (colon == std::string::npos || !i) return std::nullopt;
    filter.field = *i;
    filter.text = form.substr(colon + 1);
    try {
        if (filter.how == '~') filter.pattern = std::regex(filter.text, std::regex::ECMAScript);
    } catch (const std::regex_error&) {
        return std::nullopt;
    }
    return filter;
}

// The urlkey's host part: "com,example,apps" of "com,example,apps)/ota/".
std::string HostPart(const std::string& urlkey) { return urlkey.substr(0, urlkey.find(')')); }

}  // namespace

Reply AnswerIndexQuery(std::vector<IndexRow> rows, const std::string& query, std::size_t mostRows, bool pywb) {
    // Must come before the parsing, which looks up field names. The flag is per thread, so answers
    // made on different threads at once do not change each other's dialect.
    tPywb = pywb;
    std::optional<std::string> url;
    std::string matchType = "exact", from, to, resumeKey;
    std::vector<std::size_t> fields;
    std::vector<Filter> filters;
    std::optional<std::pair<std::size_t, std::size_t>> collapse;  // field, leading characters (0: all)
    std::size_t limit = mostRows;
    bool json = false, showResumeKey = false, limitGiven = false;

    // `at` ends one past the query's size, which lets the last pair, with no "&" after it, still
    // be read. Pairs are split before decoding, so an encoded "&" or "=" stays part of its value.
    // Repeated fl and filter parameters add up; for the others the last one wins.
    for (std::size_t at = 0; at <= query.size();) {
        const std::size_t amp = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, amp - at);
        at = amp + 1;
        if (pair.empty()) continue;
        const std::size_t eq = pair.find('=');
        const std::string name = Decode(pair.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : Decode(pair.substr(eq + 1));
        if (name == "url") {
            url = value;
        } else if (name == "matchType") {
            matchType = value;
        } else if (name == "output") {
            json = value == "json";
        } else if (name == "fl") {
            // An empty name between or after commas is looked up like any other, so "fl=" or a
            // trailing comma is answered with 400.
            for (std::size_t f = 0; f <= value.size();) {
                const std::size_t comma = std::min(value.find(',', f), value.size());
                const std::string field = value.substr(f, comma - f);
                f = comma + 1;
                const auto i = FieldIndex(field);
                if (!i) return BadQuery("Unknown field: " + field);
                fields.push_back(*i);
            }
        } else if (name == "filter" && pywb) {
            const std::optional<Filter> filter = PywbFilter(value);
            if (!filter) return BadQuery("Invalid filter: " + value);
            filters.push_back(*filter);
        } else if (name == "filter") {
            const bool negated = !value.empty() && value[0] == '!';
            const std::string form = value.substr(negated ? 1 : 0);
            const std::size_t colon = form.find(':');
            const auto i = FieldIndex(form.substr(0, colon));
            if (colon == std::string::npos || !i) return BadQuery("Invalid filter: " + value);
            // std::regex throws on a malformed pattern; catching it here makes that a 400 to the
            // client instead of an exception out of the answer.
            try {
                filters.push_back({negated, *i, std::regex(form.substr(colon + 1), std::regex::ECMAScript), '~', {}});
            } catch (const std::regex_error&) {
                return BadQuery("Invalid filter regex: " + value);
            }
        } else if (name == "collapse") {
            const std::size_t colon = value.find(':');
            const auto i = FieldIndex(value.substr(0, colon));
            std::size_t length = 0;
            // Without a colon the length stays 0, which compares the whole field.
            if (colon != std::string::npos) {
                const std::string digits = value.substr(colon + 1);
                if (digits.empty() || !Digits(digits, 6))
                    return BadQuery("Invalid collapse: " + value);
                length = std::stoul(digits);
            }
            if (!i) return BadQuery("Invalid collapse: " + value);
            collapse.emplace(*i, length);
        } else if (name == "from" || name == "to") {
            // Any leading part of a stamp will do, such as "2005" or "200503", and an empty value
            // sets no bound.
            if (!Digits(value, 14))
                return BadQuery("Invalid " + name + ": " + value);
            (name == "from" ? from : to) = value;
        } else if (name == "limit") {
            if (value.empty() || !Digits(value, 9))
                return BadQuery("Invalid limit: " + value);
            // The client can lower the page size but not raise it above the index's own cap. Nine
            // digits fit an unsigned long even where that has 32 bits.
            limit = std::min<std::size_t>(std::stoul(value), mostRows);
            limitGiven = true;
        } else if (name == "showResumeKey") {
            showResumeKey = value == "true";
        } else if (name == "resumeKey") {
            // The key was given encoded; a client that encodes it once more for the query (as it
            // should) has had that undone above.
            resumeKey = Decode(value);
        }
    }
    if (!url || url->empty()) return BadQuery("Missing url");
    if (fields.empty())
        for (std::size_t i = 0; i < kFields.size(); ++i) fields.push_back(i);

    // A wildcard sets the match type as the parameter would: "host/path*" a prefix, "*.host" a domain.
    std::string address = *url;
    // Runs after all parameters are read, so a wildcard overrides a matchType wherever that stood
    // in the query. The star has to go before the key is made from the address. A lone "*" is left
    // as it is.
    if (address.size() > 1 && address.back() == '*') {
        address.pop_back();
        matchType = "prefix";
    } else if (address.rfind("*.", 0) == 0) {
        address.erase(0, 2);
        matchType = "domain";
    }
    const std::string key = ArchiveUrlKey(address);
    const std::string host = HostPart(key);
    // The comma in the domain test keeps "com,example" from taking in "com,examples", while
    // "com,example,apps" still counts as a subdomain.
    auto inScope = [&](const IndexRow& row) {
        if (matchType == "exact") return row.urlkey == key;
        if (matchType == "prefix") return row.urlkey.rfind(key, 0) == 0;
        const std::string rowHost = HostPart(row.urlkey);
        if (matchType == "host") return rowHost == host;
        return rowHost == host || rowHost.rfind(host + ",", 0) == 0;  // domain
    };
    if (matchType != "exact" && matchType != "prefix" && matchType != "host" && matchType != "domain")
        return BadQuery("Invalid matchType: " + matchType);

    auto order = [](const IndexRow& a, const IndexRow& b) {
        return std::tie(a.urlkey, a.timestamp, a.original) < std::tie(b.urlkey, b.timestamp, b.original);
    };
    // Stamps are 14 digits, so text order is time order. Collapse and the resume key both depend
    // on this order.
    std::sort(rows.begin(), rows.end(), order);
    std::vector<IndexRow> chosen;
    for (IndexRow& row : rows) {
        if (!inScope(row)) continue;
        // Each stamp is cut to the bound's length before comparing, which makes both ends
        // inclusive: to=2005 keeps 20051231235959, since "2005" is not greater than "2005".
        if (!from.empty() && row.timestamp.substr(0, from.size()) < from) continue;
        if (!to.empty() && row.timestamp.substr(0, to.size()) > to) continue;
        bool pass = true;
        for (const Filter& f : filters)
            pass = pass && f.Passes(Field(row, f.field));
        if (!pass) continue;
        // Compares with the last row kept, after the filters, so only neighbours in sorted order
        // merge and the earliest stays. With timestamp:8, 20010101120000 and 20010101130000 share
        // "20010101" and the second is dropped.
        if (collapse && !chosen.empty()) {
            const auto [field, length] = *collapse;
            auto cut = [&, length = length](const std::string& s) { return length ? s.substr(0, length) : s; };
            if (cut(Field(chosen.back(), field)) == cut(Field(row, field))) continue;
        }
        chosen.push_back(std::move(row));
    }

    // The resume key names the last row given, "<urlkey> <timestamp>"; the next page begins after it.
    std::size_t begin = 0;
    if (!resumeKey.empty()) {
        // Splits at the last space, since the stamp holds none, whatever the urlkey contains.
        const std::size_t space = resumeKey.rfind(' ');
        const std::string afterKey = resumeKey.substr(0, space);
        const std::string afterStamp = space == std::string::npos ? "" : resumeKey.substr(space + 1);
        while (begin < chosen.size() &&
               std::tie(chosen[begin].urlkey, chosen[begin].timestamp) <= std::tie(afterKey, afterStamp))
            ++begin;
    }
    // Taking the smaller count before adding keeps `end` within the rows, even for a huge limit:
    // with 10 rows, begin 4 and limit 3, it is 7. If rows 6 and 7 share key and stamp, the loop
    // below moves it to 8.
    std::size_t end = begin + std::min(limit, chosen.size() - begin);
    // Rows the key cannot tell apart go on the same page, so that none is skipped by the next one.
    while (end > begin && end < chosen.size() && chosen[end].urlkey == chosen[end - 1].urlkey &&
           chosen[end].timestamp == chosen[end - 1].timestamp)
        ++end;
    // pywb pages only a compressed index: a plain collection answers every row, in lines of JSON.
    if (pywb) end = begin + std::min(limitGiven ? limit : chosen.size(), chosen.size() - begin);
    const bool more = end < chosen.size() && showResumeKey && !pywb;
    // Encoded, the key holds no space or comma, so it stays a single word in a plain answer.
    const std::string nextKey = more ? Encode(chosen[end - 1].urlkey + " " + chosen[end - 1].timestamp) : "";

    Reply reply;
    if (json && pywb) {
        reply.headers.emplace_back("Content-Type", "text/x-ndjson");
        for (std::size_t r = begin; r < end; ++r) {
            std::string line;
            // Names come from the pywb table, in the order fl asked for, and each row is an object
            // on its own line with no array around them.
            for (const std::size_t f : fields)
                line += (line.empty() ? "" : ", ") + Json(kPywbFields[f]) + ": " + Json(Field(chosen[r], f));
            reply.body += "{" + line + "}\n";
        }
    } else if (json) {
        reply.headers.emplace_back("Content-Type", "application/json");
        // No rows means a bare empty array, without the header line that otherwise comes first.
        if (end == begin) {
            reply.body = "[]";
            return reply;
        }
        std::vector<std::string> lines;
        std::string header;
        for (const std::size_t f : fields) header += (header.empty() ? "" : ",") + Json(kFields[f]);
        lines.push_back("[" + header + "]");
        for (std::size_t r = begin; r < end; ++r) {
            std::string line;
            for (const std::size_t f : fields) line += (line.empty() ? "" : ",") + Json(Field(chosen[r], f));
            lines.push_back("[" + line + "]");
        }
        // An empty array marks the end of the rows, so a client can tell the resume key after it
        // from a row with one field.
        if (more) {
            lines.emplace_back("[]");
            lines.push_back("[" + Json(nextKey) + "]");
        }
        reply.body = "[";
        for (std::size_t i = 0; i < lines.size(); ++i) reply.body += (i ? ",\n" : "") + lines[i];
        reply.body += "]\n";
    } else {
        reply.headers.emplace_back("Content-Type", "text/plain");
        for (std::size_t r = begin; r < end; ++r) {
            std::string line;
            for (const std::size_t f : fields) line += (line.empty() ? "" : " ") + Field(chosen[r], f);
            reply.body += line + "\n";
        }
        // Here a blank line does the work of the empty array in the JSON form.
        if (more) reply.body += "\n" + nextKey + "\n";
    }
    return reply;
}

}  // namespace testsupport

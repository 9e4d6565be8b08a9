#include "retrieval/archive_index.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/text/ascii.h"
#include "retrieval/archive_address.h"

namespace retrieval {
namespace {

constexpr std::string_view kFields = "urlkey,timestamp,original,mimetype,statuscode,digest,length";

// A path that ends in ".jad" (any case), then nothing or a query or a fragment. The index matches a
// filter against the whole original address (a Java pattern there, the same text here), and the
// pattern keeps to what both dialects read alike: no inline flags, so each letter is a class.
constexpr std::string_view kDescriptorPattern = "[^?#]*\\.[jJ][aA][dD]([?#].*)?";

bool IsUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// `text` as the value of a query field: every byte but the unreserved ones as %XX, so that none of
// "&", "=", "+", "#" or "%" in an address or a key changes the query.
std::string QueryValue(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsUnreserved(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

// A pywb collection names the fields its own way, reads filters as "[!][=|~]field:expression" (a
// text contained, equal, or a pattern matched from the start) and pages only a compressed index.
bool IsPywb(std::string_view index) {
    const std::string_view path = index.substr(0, index.find('?'));
    return !path.ends_with("/cdx/search/cdx");
}

std::string QueryStart(std::string_view index) {
    std::string query(index);
    query += index.find('?') == std::string_view::npos ? '?' : '&';
    return query;
}

bool IsDescriptorPath(std::string_view original) {
    const std::string_view path = original.substr(0, original.find_first_of("?#"));
    return path.size() >= 4 && platform::EqualsNoCase(path.substr(path.size() - 4), ".jad");
}

// The later of two captures by time; of two at one time, the one with the greater stamp text.
bool Earlier(const Capture& a, const Capture& b) {
    const std::int64_t sa = StampSeconds(a.stamp);
    const std::int64_t sb = StampSeconds(b.stamp);
    if (sa != sb) return sa < sb;
    return a.stamp < b.stamp;
}

// Rows without a urlkey are grouped by their original address: the index always gives one, and a
// row without either is no descriptor's capture.
const std::string& AddressKey(const Capture& row) { return row.urlkey.empty() ? row.original : row.urlkey; }

}  // namespace

std::string ModuleCapturesQuery(std::string_view index, std::string_view original) {
    std::string query = QueryStart(index);
    query += "url=" + QueryValue(original);
    query += "&matchType=exact&output=json";
    if (IsPywb(index)) return query + "&filter=" + QueryValue("=status:200");
    query += "&fl=";
    query += kFields;
    query += "&filter=statuscode:200";
    return query;
}

std::string DescriptorsQuery(std::string_view index, std::string_view addressPrefix, std::string_view resumeKey,
                             int pageRows) {
    std::string_view address = platform::TrimAscii(addressPrefix, platform::kAsciiBlanksAndBreaks);
    if (platform::StartsWithNoCase(address, "http://")) {
        address.remove_prefix(7);
    } else if (platform::StartsWithNoCase(address, "https://")) {
        address.remove_prefix(8);
    }
    // A host with nothing behind it but a "/" asks for the whole host: every scheme, port and path.
    const std::size_t slash = address.find('/');
    const bool hostAlone = slash == std::string_view::npos || slash + 1 == address.size();
    if (hostAlone) address = address.substr(0, slash);

    std::string query = QueryStart(index);
    query += "url=" + QueryValue(address);
    query += hostAlone ? "&matchType=host" : "&matchType=prefix";
    if (IsPywb(index)) {
        query += "&output=json&filter=" + QueryValue("=status:200");
        return query + "&filter=" + QueryValue("~url:" + std::string(kDescriptorPattern) + "$");
    }
    query += "&output=json&fl=";
    query += kFields;
    query += "&filter=statuscode:200&filter=" + QueryValue("original:" + std::string(kDescriptorPattern));
    query += "&showResumeKey=true&limit=" + std::to_string(pageRows < 1 ? 1 : pageRows);
    if (!resumeKey.empty()) query += "&resumeKey=" + QueryValue(resumeKey);
    return query;
}

std::string Base32Sha1(std::string_view hex) {
    if (hex.size() != 40) return "";
    unsigned char bytes[20];
    for (std::size_t i = 0; i < 20; ++i) {
        const int high = platform::HexDigitValue(hex[2 * i]);
        const int low = platform::HexDigitValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return "";
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    std::string out;
    out.reserve(32);
    // 160 bits are 32 groups of 5, so no padding is ever needed.
    for (std::size_t group = 0; group < 32; ++group) {
        unsigned value = 0;
        for (std::size_t bit = group * 5; bit < group * 5 + 5; ++bit) {
            value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
        }
        out += kAlphabet[value];
    }
    return out;
}

std::vector<Capture> CapturesToTry(std::vector<Capture> rows, std::string_view stamp,
                                   const std::set<std::string>& tried, std::string_view expectedDigest,
                                   std::size_t most) {
    std::erase_if(rows, [](const Capture& row) { return row.status != "200" || !IsStamp(row.stamp); });
    const std::int64_t wanted = StampSeconds(stamp);
    auto distance = [wanted](const Capture& row) {
        const std::int64_t d = StampSeconds(row.stamp) - wanted;
        return d < 0 ? -d : d;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const Capture& a, const Capture& b) {
        if (!expectedDigest.empty()) {
            const bool ea = a.digest == expectedDigest;
            const bool eb = b.digest == expectedDigest;
            if (ea != eb) return ea;
        }
        const std::int64_t da = distance(a);
        const std::int64_t db = distance(b);
        if (da != db) return da < db;
        return Earlier(a, b);
    });
    std::vector<Capture> chosen;
    std::set<std::string> seen;
    for (Capture& row : rows) {
        if (chosen.size() >= most) break;
        if (tried.contains(row.digest) || !seen.insert(row.digest).second) continue;
        chosen.push_back(std::move(row));
    }
    return chosen;
}

bool IsDescriptorCapture(const Capture& row) {
    // A row without a stamp could not be asked for; it is no capture this program can use.
    return row.status == "200" && IsStamp(row.stamp) && IsDescriptorPath(row.original);
}

std::vector<Capture> DescriptorsToStore(const std::vector<Capture>& rows, bool allVersions) {
    // The newest capture of each group: of each address, or with allVersions of each digest (rows
    // without a digest stand for their address's unknown version).
    std::map<std::pair<std::string, std::string>, const Capture*> newest;
    for (const Capture& row : rows) {
        if (!IsDescriptorCapture(row)) continue;
        std::pair<std::string, std::string> group;
        if (allVersions && !row.digest.empty()) {
            group = {"", row.digest};
        } else {
            group = {AddressKey(row), allVersions ? "" : "\x01"};
        }
        const Capture*& held = newest[group];
        if (held == nullptr || Earlier(*held, row)) held = &row;
    }
    std::vector<Capture> chosen;
    chosen.reserve(newest.size());
    for (const auto& [group, row] : newest) chosen.push_back(*row);
    std::stable_sort(chosen.begin(), chosen.end(), [](const Capture& a, const Capture& b) {
        if (AddressKey(a) != AddressKey(b)) return AddressKey(a) < AddressKey(b);
        return Earlier(a, b);
    });
    if (!allVersions) {
        // The same descriptor at two addresses is stored once, at the first address.
        std::set<std::string> digests;
        std::erase_if(chosen, [&](const Capture& row) { return !row.digest.empty() && !digests.insert(row.digest).second; });
    }
    return chosen;
}

std::string VersionFolderName(std::string_view storedName, std::string_view version, std::string_view stamp,
                              bool shared) {
    std::string folder(storedName);
    const std::string_view trimmed = platform::TrimAscii(version);
    // The version comes from the descriptor: it joins the folder's name only as plain text, never
    // as something that could make the name another path (a separator, a control character).
    const bool plain = !trimmed.empty() && trimmed.size() <= 64 &&
                       std::none_of(trimmed.begin(), trimmed.end(), [](char c) {
                           return static_cast<unsigned char>(c) < 0x20 || c == 0x7F ||
                                  std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos;
                       });
    if (plain) {
        folder += ' ';
        folder += trimmed;
        if (!shared) return folder;
    }
    folder += ' ';
    folder += stamp;
    return folder;
}

}  // namespace retrieval

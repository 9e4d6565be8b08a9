#include "retrieval/descriptor.h"

#include "platform/text/ascii.h"
#include "platform/text/collate.h"

#include <algorithm>
#include <iterator>

namespace retrieval {
namespace {

constexpr std::size_t kMaxValue = 2048;

// Windows editors often save the descriptor with a UTF-8 byte-order mark; left in place it would
// hide the first attribute behind three stray bytes.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A value of the record's own fields: cut to 2048 characters, and no blanks left at the cut.
std::string FieldValue(std::string_view value) {
    return std::string(platform::TrimAscii(value.substr(0, kMaxValue)));
}

std::string Folded(std::string_view key) {
    std::string folded(key);
    for (char& c : folded) c = platform::FoldAscii(c);
    return folded;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A line ends at CR or LF. CR LF counts as one break; any other pair of breaks leaves an empty
// line between them. A break at the very end opens no further line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
        }
        if (pos < text.size() && text[pos] == '\n') {
            ++pos;
        }
    }
    return lines;
}

constexpr std::string_view kSiblingCod = "RIM-COD-URL-";

// "RIM-COD-URL-n: value": the value follows the first colon. A line whose only colon is its last
// character names no module.
void AddSibling(std::string_view line, std::vector<std::string>& siblings) {
    const std::size_t p = posfrom(1, line, ":");
    if (p == 0) {
        return;
    }
    // p - 1: 0-based index of the character after the colon.
    siblings.push_back(FieldValue(platform::TrimAscii(line.substr(p - 1))));
}

}  // namespace

Descriptor ReadDescriptor(std::string_view body) {
    body = body.substr(0, body.find('\0'));
    if (body.starts_with(kByteOrderMark)) {
        body.remove_prefix(kByteOrderMark.size());
    }

    Descriptor d;
    d.lines = SplitLines(body);
    for (const std::string& text : d.lines) {
        const std::string_view line = text;
        if (platform::StartsWithNoCase(line, kSiblingCod)) {
            AddSibling(line, d.siblings);
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            continue;
        }
        const std::string_view value = platform::TrimAscii(line.substr(colon + 1));
        // A later line with the same key replaces the value.
        d.attributes_.insert_or_assign(Folded(line.substr(0, colon)), std::string(value));
        if (platform::StartsWithNoCase(line, kSiblingCod)) {
            const std::string_view number = line.substr(kSiblingCod.size(), colon - kSiblingCod.size());
            if (IsDigits(number)) d.moduleNumbers_.insert_or_assign(std::string(value), std::string(number));
        }
    }
    const auto field = [&d](std::string_view key) { return FieldValue(d.Attribute(key).value_or("")); };
    d.name = field("MIDlet-Name");
    d.description = field("MIDlet-Description");
    d.mainCod = field("RIM-COD-URL");
    return d;
}

std::optional<std::string> Descriptor::Attribute(std::string_view key) const {
    const auto found = attributes_.find(Folded(key));
    if (found == attributes_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> Descriptor::ModuleNumber(std::string_view entry) const {
    const auto found = moduleNumbers_.find(std::string(platform::TrimAscii(entry)));
    if (found == moduleNumbers_.end()) return std::nullopt;
    return found->second;
}

bool IsValid(const Descriptor& d) {
    return !d.mainCod.empty();
}

std::vector<std::string> CodList(const Descriptor& d) {
    std::vector<std::string> others = d.siblings;
    platform::SortText(others);

    std::vector<std::string> list;
    list.reserve(others.size() + 1);
    list.push_back(d.mainCod);
    std::move(others.begin(), others.end(), std::back_inserter(list));
    return list;
}

std::size_t posfrom(std::size_t from, std::string_view text, std::string_view sub) {
    if (from == 0 || from > text.size() || sub.empty()) {
        return 0;
    }
    // From position `from` up to, but not including, the last character.
    const std::string_view window = text.substr(from - 1, text.size() - from);
    const std::size_t found = window.find(sub);
    if (found == std::string_view::npos) {
        return 0;
    }
    return from + found + 1;
}

}  // namespace retrieval

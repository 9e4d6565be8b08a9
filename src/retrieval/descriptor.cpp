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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The value that starts at 0-based `start`: spaces and tabs around it are not part of it, and it
// is cut to 2048 characters.
std::string ValueFrom(std::string_view line, std::size_t start) {
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start >= line.size()) {
        return {};
    }
    std::string_view value = line.substr(start, kMaxValue);
    while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
    return std::string(value);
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

// "RIM-COD-URL-n: value": the value follows the first colon. A line whose only colon is its last
// character names no module.
void AddSibling(std::string_view line, std::vector<std::string>& siblings) {
    const std::size_t p = posfrom(1, line, ":");
    if (p == 0) {
        return;
    }
    siblings.push_back(ValueFrom(line, p - 1));  // p - 1: 0-based index of the character after the colon
}

// The keys differ before the shortest of them ends, so a line matches at most one.
void ApplyAttribute(std::string_view line, Descriptor& d) {
    static constexpr std::string_view kDescription = "MIDlet-Description:";
    static constexpr std::string_view kName = "MIDlet-Name:";
    static constexpr std::string_view kMainCod = "RIM-COD-URL:";
    static constexpr std::string_view kSiblingCod = "RIM-COD-URL-";

    if (platform::StartsWithNoCase(line, kDescription)) {
        d.description = ValueFrom(line, kDescription.size());
    } else if (platform::StartsWithNoCase(line, kName)) {
        d.name = ValueFrom(line, kName.size());
    } else if (platform::StartsWithNoCase(line, kMainCod)) {
        d.mainCod = ValueFrom(line, kMainCod.size());
    } else if (platform::StartsWithNoCase(line, kSiblingCod)) {
        AddSibling(line, d.siblings);
    }
}

}  // namespace

Descriptor ReadDescriptor(std::string_view body) {
    body = body.substr(0, body.find('\0'));
    if (body.starts_with(kByteOrderMark)) {
        body.remove_prefix(kByteOrderMark.size());
    }

    Descriptor d;
    d.lines = SplitLines(body);
    for (const std::string& line : d.lines) {
        ApplyAttribute(line, d);
    }
    return d;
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

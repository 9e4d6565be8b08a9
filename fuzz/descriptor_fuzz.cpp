// libFuzzer entry point for the code that reads what a server sends and what a user types: the
// descriptor reader, the name checks that guard the file system, and the address handling.
//
// One input serves all three. The whole input is read as a descriptor; its first line is also
// taken as a descriptor address, the way a user would paste it; its first eight bytes give a file
// size for the size line. Every check below is a property that must hold for any input: a failed
// check prints what broke and aborts, and libFuzzer keeps the input that did it.
#include "platform/net/url_parts.h"
#include "platform/text/ascii.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_names.h"
#include "store/size_line.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxValue = 2048;

// Prints the broken property and up to 300 bytes of the text it concerns, NUL bytes included.
[[noreturn]] void Fail(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "descriptor_fuzz: %s [", what);
    std::fwrite(detail.data(), 1, std::min<std::size_t>(detail.size(), 300), stderr);
    std::fputs("]\n", stderr);
    std::abort();
}

void Check(bool holds, const char* what, std::string_view detail = {}) {
    if (!holds) Fail(what, detail);
}

bool IsSeparatorFree(std::string_view text) { return text.find_first_of("/\\:") == std::string_view::npos; }

void CheckDescriptor(std::string_view body) {
    const retrieval::Descriptor d = retrieval::ReadDescriptor(body);

    Check(d.name.size() <= kMaxValue, "name longer than 2048 bytes", d.name);
    Check(d.description.size() <= kMaxValue, "description longer than 2048 bytes", d.description);
    Check(d.mainCod.size() <= kMaxValue, "main module longer than 2048 bytes", d.mainCod);
    for (const std::string& s : d.siblings) Check(s.size() <= kMaxValue, "module longer than 2048 bytes", s);
    for (const std::string& line : d.lines) {
        Check(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
              "a line holds a line break or NUL", line);
    }

    // The stored descriptor file must read back as the same record. (A second byte-order mark at
    // the start is the one exception: the first was dropped on reading, the second goes on the
    // next reading.)
    const bool secondMark = !d.lines.empty() && d.lines.front().starts_with("\xEF\xBB\xBF");
    if (!secondMark) {
        const retrieval::Descriptor again = retrieval::ReadDescriptor(retrieval::DescriptorFileBytes(d.lines));
        Check(again.lines == d.lines, "descriptor file does not read back to the same lines");
        Check(again.name == d.name && again.description == d.description && again.mainCod == d.mainCod &&
                  again.siblings == d.siblings,
              "descriptor file does not read back to the same attributes");
    }

    // The module list is the main module followed by a reordering of the others: none lost,
    // none added, none changed.
    const std::vector<std::string> cods = retrieval::CodList(d);
    Check(!cods.empty() && cods.front() == d.mainCod, "module list does not start with the main module");
    Check(retrieval::IsValid(d) == !d.mainCod.empty(), "validity does not follow the main module");
    std::vector<std::string> others(cods.begin() + 1, cods.end());
    std::vector<std::string> siblings = d.siblings;
    std::sort(others.begin(), others.end());
    std::sort(siblings.begin(), siblings.end());
    Check(others == siblings, "module list is not a reordering of the descriptor's modules");

    // Names that pass become single path components below the storage folder. An entry that is a
    // file name is stored under that name (as the window shows it); a full address under the last
    // segment of its path.
    if (retrieval::NameProblem(d.name, cods).empty()) {
        const std::string name = retrieval::StoredName(d.name);
        Check(IsSeparatorFree(name) && name != "..", "unsafe application name accepted", d.name);
        Check(!platform::StartsWithNoCase(name, ".ota-"), "a temporary name of the program accepted", d.name);
        for (const std::string& entry : cods) {
            const std::string stored = retrieval::ResolveEntry("http://host/apps/", entry).storedName;
            Check(!stored.empty() && stored != "." && stored != ".." && IsSeparatorFree(stored),
                  "unsafe module name accepted", entry);
            if (!platform::StartsWithNoCase(entry, "http://") && !platform::StartsWithNoCase(entry, "https://")) {
                Check(stored == retrieval::StoredName(entry), "a plain module name is stored under another name", entry);
            }
        }
    }
}

bool SamePort(const platform::UrlParts& a, const platform::UrlParts& b) {
    auto effective = [](const platform::UrlParts& p) {
        return p.port.empty() ? std::string(p.https ? "443" : "80") : p.port;
    };
    return effective(a) == effective(b);
}

bool SameTarget(const platform::UrlParts& a, const platform::UrlParts& b) {
    return a.https == b.https && a.host == b.host && SamePort(a, b) && a.path == b.path;
}

void CheckAddress(std::string_view text) {
    const platform::UrlParts parts = platform::SplitUrl(text);
    const std::string readBack = platform::ReadBackUrl(parts);

    // Credentials serve the transfer only: the address read back is the same with or without them.
    platform::UrlParts bare = parts;
    bare.user.clear();
    bare.password.clear();
    bare.hasCredentials = false;
    Check(platform::ReadBackUrl(bare) == readBack, "the address read back depends on the credentials", readBack);
    if (!parts.host.empty()) {
        const std::string_view afterScheme = std::string_view(readBack).substr(readBack.find("//") + 2);
        Check(afterScheme.substr(0, afterScheme.find('/')).find('@') == std::string_view::npos,
              "the address read back names a user", readBack);
    }

    // Both joined forms split again into the same parts. Known exception: an address whose host
    // ends in an empty port ("http://a:b:/x") leaves a host that still holds a port colon ("a:b"),
    // and the joined address then names port "b" of host "a".
    const std::size_t hostColon = parts.host.rfind(':');
    const std::size_t hostBracket = parts.host.rfind(']');
    const bool hostHoldsPortColon =
        hostColon != std::string::npos && (hostBracket == std::string::npos || hostColon > hostBracket);
    if (!hostHoldsPortColon) {
        // The transfer writes an "@", "?" or "#" of a credential percent-encoded, so that it cannot
        // end the user part early; the server is sent the decoded credentials either way.
        const platform::UrlParts transfer = platform::SplitUrl(platform::TransferUrl(parts));
        using platform::PercentDecode;
        Check(SameTarget(transfer, parts) && transfer.hasCredentials == parts.hasCredentials &&
                  PercentDecode(transfer.user) == PercentDecode(parts.user) &&
                  PercentDecode(transfer.password) == PercentDecode(parts.password),
              "the transfer address does not split into the same parts", text);
        if (!parts.host.empty()) {
            const platform::UrlParts again = platform::SplitUrl(readBack);
            Check(SameTarget(again, parts) && !again.hasCredentials,
                  "the address read back does not split into the same parts", text);
        }
    }

    // The base address is the address up to a "/" that is not its last character, or nothing.
    for (std::string_view url : {text, std::string_view(readBack)}) {
        const std::string base = retrieval::BaseAddress(url);
        if (base.empty()) continue;
        Check(base.back() == '/' && url.starts_with(base), "base address is not a prefix ending in '/'", url);
        Check(base.size() < url.size(), "base address takes the whole address", url);
        const std::string_view rest = url.substr(base.size(), url.size() - base.size() - 1);
        Check(rest.find('/') == std::string_view::npos, "base address stops before the last '/'", url);
    }
}

void CheckSizeLine(const std::uint8_t* data, std::size_t size) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, data, std::min(size, sizeof raw));
    const auto bytes = static_cast<std::int64_t>(raw & INT64_MAX);
    const std::int64_t kb = retrieval::RoundedKilobytes(bytes);
    const std::int64_t whole = bytes / 1024;
    Check(kb == whole || kb == whole + 1, "kilobytes are not the nearest whole number");
    const std::int64_t rest = bytes % 1024;
    Check(kb == whole ? rest <= 512 : rest >= 512, "kilobytes are not rounded to the nearest");
    const std::string line = retrieval::SizeLine(bytes, "a.cod");
    Check(line == std::to_string(kb) + " KB a.cod", "size line is not '<kilobytes> KB <name>'", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckDescriptor(input);
    CheckAddress(input.substr(0, input.find_first_of("\r\n")));
    CheckSizeLine(data, size);
    return 0;
}

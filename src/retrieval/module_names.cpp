#include "retrieval/module_names.h"

#include "platform/text/ascii.h"
#include "retrieval/descriptor.h"

#include <algorithm>
#include <unordered_set>

namespace retrieval {
namespace {

bool HasSeparator(std::string_view text) { return text.find_first_of("\\/:") != std::string_view::npos; }

bool IsFullAddress(std::string_view entry) {
    return platform::StartsWithNoCase(entry, "http://") || platform::StartsWithNoCase(entry, "https://");
}

// The last segment of a full address's path, without query or fragment; empty when the address
// has no path.
std::string_view LastPathSegment(std::string_view address) {
    address.remove_prefix(address.find("://") + 3);
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t slash = address.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : address.substr(slash + 1);
}

std::string FoldedAscii(std::string text) {
    for (char& c : text) c = platform::FoldAscii(c);
    return text;
}

bool IsPlainComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !HasSeparator(name);
}

}  // namespace

std::string BaseAddress(std::string_view descriptorUrl) {
    std::size_t last = 0;
    for (std::size_t pos = 1; (pos = posfrom(pos, descriptorUrl, "/")) != 0;) last = pos;
    return last == 0 ? std::string() : std::string(descriptorUrl.substr(0, last - 1));
}

ModuleSource ResolveEntry(std::string_view baseAddress, std::string_view entry) {
    if (IsFullAddress(entry)) return {std::string(entry), std::string(LastPathSegment(entry))};
    return {std::string(baseAddress) + std::string(entry), std::string(entry)};
}

bool NamesAreSafe(std::string_view name, const std::vector<std::string>& entries) {
    if (!IsPlainComponent(name)) return false;
    // Compared without regard to ASCII case, so that the folder is sound on a file system that
    // ignores case too. The descriptor file and the loader file are names of the package as well.
    // A set, so that a hostile descriptor listing tens of thousands of modules costs no more than
    // reading it.
    std::unordered_set<std::string> taken = {FoldedAscii(std::string(name) + ".jad"),
                                             FoldedAscii(std::string(name) + ".alx")};
    for (const auto& entry : entries) {
        const std::string stored = ResolveEntry({}, entry).storedName;
        if (!IsPlainComponent(stored)) return false;
        std::string folded = FoldedAscii(stored);
        if (!taken.insert(std::move(folded)).second) return false;
    }
    return true;
}

std::vector<std::string> NoLongerListed(std::string_view storedDescriptor, const std::string& name,
                                        const std::vector<std::string>& newFiles) {
    std::vector<std::string> stored = {name + ".jad", name + ".alx"};
    const Descriptor old = ReadDescriptor(storedDescriptor);
    if (IsValid(old)) {
        const std::vector<std::string> entries = CodList(old);
        if (NamesAreSafe(name, entries)) {
            for (const std::string& entry : entries) stored.push_back(ResolveEntry({}, entry).storedName);
        }
    }
    std::vector<std::string> gone;
    for (const std::string& file : stored) {
        if (std::find(newFiles.begin(), newFiles.end(), file) == newFiles.end()) gone.push_back(file);
    }
    return gone;
}

std::string DescriptorFileBytes(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) bytes += line + "\r\n";
    return bytes;
}

std::int64_t RoundedKilobytes(std::int64_t bytes) {
    const std::int64_t whole = bytes / 1024;
    const std::int64_t rest = bytes % 1024;
    if (rest > 512 || (rest == 512 && whole % 2 != 0)) return whole + 1;
    return whole;
}

std::string SizeLine(std::int64_t bytes, const std::string& fileName) {
    return std::to_string(RoundedKilobytes(bytes)) + " KB " + fileName;
}

}  // namespace retrieval

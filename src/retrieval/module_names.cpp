#include "retrieval/module_names.h"

#include "platform/failure/failure.h"
#include "platform/text/ascii.h"
#include "platform/text/decode.h"
#include "retrieval/descriptor.h"

#include <algorithm>
#include <array>
#include <unordered_map>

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

// The simple case folding of one UTF-16 unit, for the scripts a package name is written in: ASCII,
// Latin-1, Latin Extended-A, Greek and basic Cyrillic. Other units stay as they are.
char16_t SimpleFold(char16_t c) {
    const auto plus = [c](int offset) { return static_cast<char16_t>(c + offset); };
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return plus(0x20);
    if (c == 0xB5) return 0x3BC;  // micro sign
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return u's';  // long s
    const bool evenUpper = (c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return plus(1);
    if (c == 0x386) return 0x3AC;
    if (c >= 0x388 && c <= 0x38A) return plus(0x25);
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return plus(0x3F);
    if ((c >= 0x391 && c <= 0x3AB && c != 0x3A2)) return plus(0x20);
    if (c == 0x3C2) return 0x3C3;  // final sigma
    if (c >= 0x400 && c <= 0x40F) return plus(0x50);
    if (c >= 0x410 && c <= 0x42F) return plus(0x20);
    return c;
}

// `name` (UTF-8) with its case folded, so that names a file system that ignores case would take
// for one compare equal. The units whose full folding is more than one unit are expanded.
std::u16string Folded(std::string_view name) {
    std::u16string folded;
    for (const char16_t c : platform::DecodeToUtf16(name)) {
        if (c == 0xDF) {
            folded += u"ss";  // sharp s
        } else if (c == 0x130) {
            folded += u"i\u0307";  // capital I with a dot
        } else if (c == 0x149) {
            folded += u"\u02BCn";
        } else {
            folded += SimpleFold(c);
        }
    }
    return folded;
}

// Windows opens these as devices, with or without an extension.
bool IsDeviceName(std::string_view name) {
    std::string stem(name.substr(0, name.find('.')));
    stem.erase(stem.find_last_not_of(' ') + 1);
    for (char& c : stem) c = platform::FoldAscii(c);
    static const std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
    if (std::find(kPlain.begin(), kPlain.end(), stem) != kPlain.end()) return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9';
}

// Why a file or folder named `name` cannot be stored: "" when it can.
std::string Objection(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == ".." || HasSeparator(name)) return "the name is not a single file name";
    // The program's own temporary files, folders, journal and lock would be taken for leftovers of a
    // run and removed, or would stand in the publish's way; ".replaced" is the folder in which
    // earlier versions of the program kept the files a publish displaced.
    if (platform::StartsWithNoCase(name, ".ota-")) return "names that begin with .ota- belong to this program's temporary files";
    if (platform::EqualsNoCase(name, ".replaced")) return "this program uses that name while it stores a package";
    // The package is meant for the desktop loader on Windows, where a folder stored here is copied.
    if (IsDeviceName(name)) return "Windows reserves this name for a device";
    if (name.back() == '.' || name.back() == ' ') return "Windows does not allow a name that ends with a dot or a space";
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "Windows does not allow a control character in a name";
        if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return std::string("Windows does not allow the character ") + c + " in a name";
    }
    return {};
}

std::string Refusal(std::string_view name, const std::string& why) {
    return platform::Failure{platform::FailureKind::kCannotStore, platform::DecodeToUtf8(name), why}.Text();
}

}  // namespace

std::string StoredName(std::string_view bytes) { return platform::DecodeToUtf8(bytes); }

std::string BaseAddress(std::string_view descriptorUrl) {
    std::size_t last = 0;
    for (std::size_t pos = 1; (pos = posfrom(pos, descriptorUrl, "/")) != 0;) last = pos;
    return last == 0 ? std::string() : std::string(descriptorUrl.substr(0, last - 1));
}

ModuleSource ResolveEntry(std::string_view baseAddress, std::string_view entry) {
    if (IsFullAddress(entry)) return {std::string(entry), StoredName(LastPathSegment(entry))};
    return {std::string(baseAddress) + std::string(entry), StoredName(entry)};
}

std::string NameProblem(std::string_view name, const std::vector<std::string>& entries) {
    const std::string folder = StoredName(name);
    if (const std::string why = Objection(folder); !why.empty()) return Refusal(folder, why);
    // The descriptor file and the loader file are names of the package as well. A map, so that a
    // hostile descriptor listing tens of thousands of modules costs no more than reading it.
    std::unordered_map<std::u16string, std::string> taken = {{Folded(folder + ".jad"), folder + ".jad"},
                                                             {Folded(folder + ".alx"), folder + ".alx"}};
    for (const auto& entry : entries) {
        const std::string stored = ResolveEntry({}, entry).storedName;
        if (const std::string why = Objection(stored); !why.empty()) return Refusal(stored, why);
        const auto [at, added] = taken.emplace(Folded(stored), stored);
        if (!added) return Refusal(stored, "the package has another file of that name, \"" + at->second + "\"");
    }
    return {};
}

std::vector<std::string> NoLongerListed(std::string_view storedDescriptor, const std::string& name,
                                        const std::vector<std::string>& newFiles) {
    const std::string stem = StoredName(name);
    std::vector<std::string> stored = {stem + ".jad", stem + ".alx"};
    const Descriptor old = ReadDescriptor(storedDescriptor);
    if (IsValid(old)) {
        const std::vector<std::string> entries = CodList(old);
        if (NameProblem(name, entries).empty()) {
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

}  // namespace retrieval

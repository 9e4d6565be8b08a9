// Where a package's files come from and what they are called: the modules' base address, the names
// the files are stored under and their check, the descriptor file's bytes and the size lines.
// Pure functions of text; nothing here touches the network or the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace retrieval {

// The descriptor's address up to and including the last "/" before its final character.
std::string BaseAddress(std::string_view descriptorUrl);

// Where a module comes from and the name it is stored under. An entry is a file name beside the
// descriptor, or a full http:// or https:// address, stored under the last segment of its path.
struct ModuleSource {
    std::string address;
    std::string storedName;
};
ModuleSource ResolveEntry(std::string_view baseAddress, std::string_view entry);

// True when the name and every entry's stored name can serve as a single path component: no "\",
// "/" or ":", not "." or "..", not empty (an empty name is allowed: the storage folder is used).
bool NamesAreSafe(std::string_view name, const std::vector<std::string>& entries);

// The files of the package stored under `name` that the package with the files `newFiles` no
// longer has: the descriptor file, the loader file and the modules that `storedDescriptor` (the
// stored descriptor file's bytes) lists, less `newFiles`. Modules whose names would not stay inside
// the folder are left out.
std::vector<std::string> NoLongerListed(std::string_view storedDescriptor, const std::string& name,
                                        const std::vector<std::string>& newFiles);

// The descriptor file's content: every line followed by CR LF.
std::string DescriptorFileBytes(const std::vector<std::string>& lines);

// Bytes in kilobytes, rounded to the nearest whole number with a half going to the even neighbour.
std::int64_t RoundedKilobytes(std::int64_t bytes);

// The line that reports a finished file: "<kilobytes> KB <file name>".
std::string SizeLine(std::int64_t bytes, const std::string& fileName);

}  // namespace retrieval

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
// descriptor, or a full http:// or https:// address, stored under the last segment of its path; the
// stored name is StoredName of that text.
struct ModuleSource {
    std::string address;
    std::string storedName;
};
ModuleSource ResolveEntry(std::string_view baseAddress, std::string_view entry);

// The name a file or folder is stored under for a name the descriptor gives as `bytes`: the
// characters the window shows (UTF-8 where the bytes are valid UTF-8, Windows-1252 where they are
// not), in UTF-8, so that a folder stored on either system holds the same file names.
std::string StoredName(std::string_view bytes);

// Why the package named `name` with the module list `entries` cannot be stored: "" when it can.
// Every name (the folder, its descriptor and loader files, each entry's stored name) must be one
// plain path component that Windows can hold too, must not be a name this program gives its own
// temporary files, and no two may be equal when their case is folded. The reason names the file
// and says why, e.g. `Cannot store "CON.cod": Windows reserves this name for a device`.
std::string NameProblem(std::string_view name, const std::vector<std::string>& entries);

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

}  // namespace retrieval

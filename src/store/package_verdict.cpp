#include "store/package_verdict.h"

#include <string_view>

#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/files/read_only_file.h"
#include "platform/text/ascii.h"
#include "retrieval/alx.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_check.h"
#include "retrieval/module_names.h"
#include "store/stored_module.h"

namespace retrieval {
namespace {

// Hidden names are the program's own (temporary files, staging folders, its notes on a package)
// or the user's; neither is part of a package.
bool IsHidden(const std::string& name) { return name.empty() || name.front() == '.'; }

bool HasExtension(std::string_view name, std::string_view extension) {
    return name.size() > extension.size() &&
           platform::EqualsNoCase(name.substr(name.size() - extension.size()), extension);
}

std::vector<std::string> VisibleFilesEndingWith(const std::string& folder, std::string_view extension) {
    std::vector<std::string> found;
    for (const std::string& name : platform::FolderNames(folder)) {
        if (!IsHidden(name) && HasExtension(name, extension) && !platform::DirectoryExists(folder + name))
            found.push_back(name);
    }
    return found;
}

// Reads the file `name` in `folder`, of at most `maxBytes` bytes, and adds it to the verdict's
// count when it can be read.
platform::ReadResult ReadPackageFile(const std::string& folder, const std::string& name, std::size_t maxBytes,
                                     std::string& bytes, PackageVerdict& verdict) {
    if (platform::DirectoryExists(folder + name)) return {platform::ReadProblem::kMissing, {}};
    const platform::ReadResult result = platform::ReadRegularFile(folder + name, maxBytes, bytes);
    if (result.Ok()) {
        ++verdict.files;
        verdict.bytes += static_cast<std::int64_t>(bytes.size());
    }
    return result;
}

// The descriptor of the package in `folder`, read from its one .jad file; false with the reason
// added to the verdict when there is none, more than one, or it cannot be read.
bool ReadStoredDescriptor(const std::string& folder, Descriptor& record, PackageVerdict& verdict) {
    const std::vector<std::string> descriptors = VisibleFilesEndingWith(folder, ".jad");
    if (descriptors.empty()) {
        verdict.reasons.push_back("no .jad file");
        return false;
    }
    if (descriptors.size() > 1) {
        std::string names;
        for (const std::string& name : descriptors) names += (names.empty() ? "" : ", ") + name;
        verdict.reasons.push_back("more than one .jad file: " + names);
        return false;
    }
    const std::string& file = descriptors.front();
    std::string bytes;
    if (const platform::ReadResult read = ReadPackageFile(folder, file, kLargestDescriptor, bytes, verdict); !read.Ok()) {
        const bool tooLarge = read.problem == platform::ReadProblem::kTooLarge;
        verdict.reasons.push_back(file + ": " + (tooLarge ? kTooLargeForADescriptor : platform::ProblemWords(read)));
        return false;
    }
    record = ReadDescriptor(bytes);
    if (!IsValid(record)) {
        verdict.reasons.push_back(file + ": not a valid OTA file, it names no module (RIM-COD-URL)");
        return false;
    }
    return true;
}

// Checks each module the descriptor lists and returns their stored names, in the descriptor's order.
std::vector<std::string> CheckModules(const std::string& folder, const Descriptor& record,
                                      const std::vector<std::string>& entries, PackageVerdict& verdict) {
    std::vector<std::string> storedNames;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string name = ResolveEntry({}, entries[i]).storedName;
        storedNames.push_back(name);
        std::int64_t size = 0;
        const std::string why = CheckStoredModule(ExpectedModule(record, entries[i], i == 0), folder + name, size);
        if (size >= 0) {
            ++verdict.files;
            verdict.bytes += size;
        }
        if (!why.empty()) verdict.reasons.push_back(name + ": " + why);
    }
    return storedNames;
}

// The .alx is written from the descriptor and the modules' stored names alone, so the one on disk
// must be exactly those bytes: anything else names other files or belongs to another descriptor.
void CheckLoaderFile(const std::string& folder, const Descriptor& record, const std::vector<std::string>& storedNames,
                     PackageVerdict& verdict) {
    const std::string file = verdict.name + ".alx";
    const std::string expected = AlxFileBytes(record, storedNames);
    const std::string differs = file + ": does not name exactly the descriptor's modules";
    std::string bytes;
    // No more is read than the expected bytes and one more: a longer file differs already.
    const platform::ReadResult read = ReadPackageFile(folder, file, expected.size(), bytes, verdict);
    if (read.problem == platform::ReadProblem::kTooLarge) {
        verdict.reasons.push_back(differs);
    } else if (!read.Ok()) {
        verdict.reasons.push_back(file + ": " + platform::ProblemWords(read));
    } else if (bytes != expected) {
        verdict.reasons.push_back(differs);
    }
}

}  // namespace

PackageContent ContentOf(const std::string& folder) {
    const std::string path = platform::detail::WithSeparator(folder);
    if (!VisibleFilesEndingWith(path, ".jad").empty()) return PackageContent::kDescriptor;
    if (!VisibleFilesEndingWith(path, ".cod").empty() || !VisibleFilesEndingWith(path, ".alx").empty())
        return PackageContent::kFilesWithoutDescriptor;
    return PackageContent::kNothing;
}

PackageVerdict CheckPackage(const std::string& folder) {
    const std::string path = platform::detail::WithSeparator(folder);
    PackageVerdict verdict;
    Descriptor record;
    if (!ReadStoredDescriptor(path, record, verdict)) return verdict;
    verdict.name = StoredName(record.name);
    const std::vector<std::string> entries = CodList(record);
    // Names that would reach outside the folder, or that the store refuses, are never looked up.
    if (const std::string why = NameProblem(record.name, entries); !why.empty()) {
        verdict.reasons.push_back(why);
        return verdict;
    }
    const std::vector<std::string> storedNames = CheckModules(path, record, entries, verdict);
    CheckLoaderFile(path, record, storedNames, verdict);
    return verdict;
}

}  // namespace retrieval

#include "retrieval/package_verdict.h"

#include <string_view>

#include "platform/files/folders.h"
#include "platform/files/paths.h"
#include "platform/text/ascii.h"
#include "retrieval/alx.h"
#include "retrieval/descriptor.h"
#include "retrieval/module_check.h"
#include "retrieval/module_names.h"
#include "retrieval/stored_module.h"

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

// Adds the file `name` in `folder` to the verdict's count when it can be read; false when it cannot.
bool ReadPackageFile(const std::string& folder, const std::string& name, std::string& bytes, PackageVerdict& verdict) {
    if (platform::DirectoryExists(folder + name) || !platform::ReadWholeFile(folder + name, bytes)) return false;
    ++verdict.files;
    verdict.bytes += static_cast<std::int64_t>(bytes.size());
    return true;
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
    if (!ReadPackageFile(folder, file, bytes, verdict)) {
        verdict.reasons.push_back(file + ": cannot be read");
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
        if (why != "missing") {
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
    std::string bytes;
    if (!ReadPackageFile(folder, file, bytes, verdict)) {
        verdict.reasons.push_back(file + ": missing");
    } else if (bytes != AlxFileBytes(record, storedNames)) {
        verdict.reasons.push_back(file + ": does not name exactly the descriptor's modules");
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

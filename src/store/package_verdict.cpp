#include "store/package_verdict.h"

#include <string_view>

#include "platform/failure/failure.h"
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

// `failure` of a file in the package's folder, naming the file by `name` alone, as the verdict's
// reasons do: the folder is the verdict's own.
platform::Failure Named(platform::Failure failure, const std::string& name) {
    failure.subject = name;
    return failure;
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
// count when it can be read. A failure names the file by `name` alone, as the verdict's reasons do.
platform::Result<std::string> ReadPackageFile(const std::string& folder, const std::string& name,
                                              std::size_t maxBytes, PackageVerdict& verdict) {
    if (platform::DirectoryExists(folder + name)) return platform::Failure{platform::FailureKind::kMissing, name, {}};
    platform::Result<std::string> bytes = platform::ReadRegularFile(folder + name, maxBytes);
    if (!bytes) return Named(std::move(bytes).failure(), name);
    ++verdict.files;
    verdict.bytes += static_cast<std::int64_t>(bytes->size());
    return bytes;
}

// The descriptor of the package in `folder`, read from its one .jad file; false with the reason
// added to the verdict when there is none, more than one, or it cannot be read.
bool ReadStoredDescriptor(const std::string& folder, Descriptor& record, PackageVerdict& verdict) {
    const std::vector<std::string> descriptors = VisibleFilesEndingWith(folder, ".jad");
    if (descriptors.empty()) {
        verdict.reasons.push_back(platform::Failure{platform::FailureKind::kNoDescriptorFile, {}, {}}.Text());
        return false;
    }
    if (descriptors.size() > 1) {
        std::string names;
        for (const std::string& name : descriptors) names += (names.empty() ? "" : ", ") + name;
        verdict.reasons.push_back(platform::Failure{platform::FailureKind::kSeveralDescriptorFiles, {}, names}.Text());
        return false;
    }
    const std::string& file = descriptors.front();
    platform::Result<std::string> bytes = ReadPackageFile(folder, file, kLargestDescriptor, verdict);
    if (!bytes) {
        platform::Failure failure = std::move(bytes).failure();
        if (failure.kind == platform::FailureKind::kFileTooLarge) failure.words = kTooLargeForADescriptor;
        verdict.reasons.push_back(failure.Text());
        return false;
    }
    record = ReadDescriptor(*bytes);
    if (!IsValid(record)) {
        verdict.reasons.push_back(platform::Failure{platform::FailureKind::kNamesNoModule, file, {}}.Text());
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
        platform::Result<> checked = CheckStoredModule(ExpectedModule(record, entries[i], i == 0), folder + name, size);
        if (size >= 0) {
            ++verdict.files;
            verdict.bytes += size;
        }
        if (!checked) verdict.reasons.push_back(Named(std::move(checked).failure(), name).Text());
    }
    return storedNames;
}

// The .alx is written from the descriptor and the modules' stored names alone, so the one on disk
// must be exactly those bytes: anything else names other files or belongs to another descriptor.
void CheckLoaderFile(const std::string& folder, const Descriptor& record, const std::vector<std::string>& storedNames,
                     PackageVerdict& verdict) {
    const std::string file = verdict.name + ".alx";
    const std::string expected = AlxFileBytes(record, storedNames);
    const platform::Failure differs{platform::FailureKind::kLoaderFileDiffers, file, {}};
    // No more is read than the expected bytes and one more: a longer file differs already.
    const platform::Result<std::string> bytes = ReadPackageFile(folder, file, expected.size(), verdict);
    if (!bytes && bytes.failure().kind == platform::FailureKind::kFileTooLarge) {
        verdict.reasons.push_back(differs.Text());
    } else if (!bytes) {
        verdict.reasons.push_back(bytes.failure().Text());
    } else if (*bytes != expected) {
        verdict.reasons.push_back(differs.Text());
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

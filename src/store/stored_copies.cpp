#include "store/stored_copies.h"

#include "platform/files/folders.h"
#include "platform/files/read_only_file.h"
#include "retrieval/alx.h"
#include "retrieval/module_check.h"
#include "store/package_store.h"
#include "store/stored_module.h"

namespace retrieval {
namespace {

bool FitsOnALine(const std::string& text) { return text.find_first_of("\t\r\n") == std::string::npos; }

// No more is read than `bytes` and one more: a longer file differs already.
bool FileHolds(const std::string& path, const std::string& bytes) {
    const platform::Result<std::string> stored = platform::ReadRegularFile(path, bytes.size());
    return stored && *stored == bytes;
}

ModuleOrigin OriginOf(const ModuleExpectation& expected, const std::string& storedPath, const ValidatorMap& validators,
                      const std::string& storedName) {
    if (expected.sha1) return CheckStoredModule(expected, storedPath).ok() ? ModuleOrigin::kStored : ModuleOrigin::kNetwork;
    // Without a SHA-1 the content cannot be checked: only the server can say it has not changed.
    const auto known = validators.find(storedName);
    if (!expected.size || known == validators.end()) return ModuleOrigin::kNetwork;
    return CheckStoredModule(expected, storedPath).ok() ? ModuleOrigin::kStoredIfUnchanged : ModuleOrigin::kNetwork;
}

}  // namespace

std::string ValidatorsFileBytes(const ValidatorMap& validators) {
    std::string bytes;
    for (const auto& [name, value] : validators) {
        if (!FitsOnALine(name) || !FitsOnALine(value.etag) || !FitsOnALine(value.lastModified)) continue;
        if (value.etag.empty() && value.lastModified.empty()) continue;
        const std::string line = name + "\t" + value.etag + "\t" + value.lastModified + "\n";
        // A file that would not be read back is not written: the module it leaves out is fetched
        // whole next time, as one without validators is.
        if (bytes.size() + line.size() > kLargestValidatorsFile) continue;
        bytes += line;
    }
    return bytes;
}

ValidatorMap ReadValidators(std::string_view bytes) {
    ValidatorMap validators;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        const std::size_t first = line.find('\t');
        const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (second == std::string_view::npos || line.find('\t', second + 1) != std::string_view::npos) continue;
        validators[std::string(line.substr(0, first))] = {std::string(line.substr(first + 1, second - first - 1)),
                                                          std::string(line.substr(second + 1))};
    }
    return validators;
}

StoredCopies FindStoredCopies(const Descriptor& record, const std::vector<std::string>& entries,
                              const std::vector<ModuleSource>& modules, const std::vector<std::string>& fileNames,
                              const std::string& finalFolder) {
    StoredCopies copies;
    copies.origins.assign(modules.size(), ModuleOrigin::kNetwork);
    if (!platform::DirectoryExists(finalFolder)) return copies;
    // A validators file too large for one of ours, or not a plain file, is passed over; the next
    // store replaces it.
    if (const auto validators = platform::ReadRegularFile(finalFolder + kValidatorsFileName, kLargestValidatorsFile))
        copies.validators = ReadValidators(*validators);
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const std::string& name = modules[i].storedName;
        copies.origins[i] = OriginOf(ExpectedModule(record, entries[i], i == 0), finalFolder + name, copies.validators, name);
    }
    copies.descriptorUnchanged = FileHolds(finalFolder + fileNames.front(), DescriptorFileBytes(record.lines));
    const std::vector<std::string> storedModules(fileNames.begin() + 1, fileNames.end() - 1);
    copies.loaderUnchanged = FileHolds(finalFolder + fileNames.back(), AlxFileBytes(record, storedModules));
    return copies;
}

}  // namespace retrieval

#include "retrieval/package_store.h"

#include "platform/files/atomic_file.h"
#include "platform/files/folders.h"
#include "platform/files/leftovers.h"
#include "platform/files/staging.h"
#include "platform/text/ascii.h"
#include "retrieval/alx.h"
#include "retrieval/module_check.h"

#include <algorithm>
#include <memory>

namespace retrieval {
namespace {

constexpr const char* kUrlError = "There has been an error processing the URL";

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
    std::vector<std::string> taken = {FoldedAscii(std::string(name) + ".jad"), FoldedAscii(std::string(name) + ".alx")};
    for (const auto& entry : entries) {
        const std::string stored = ResolveEntry({}, entry).storedName;
        if (!IsPlainComponent(stored)) return false;
        std::string folded = FoldedAscii(stored);
        if (std::find(taken.begin(), taken.end(), folded) != taken.end()) return false;
        taken.push_back(std::move(folded));
    }
    return true;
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

namespace {

// A module's body checked against what the descriptor says of it, as it arrives.
class ModuleBodyCheck : public platform::BodyCheck {
public:
    ModuleBodyCheck(ModuleExpectation expected, std::string shownPath)
        : check_(std::move(expected)), shownPath_(std::move(shownPath)) {}
    void Feed(const char* data, std::size_t size) override { check_.Feed(data, size); }
    std::string Finish() override {
        const std::string why = check_.Finish();
        return why.empty() ? why : shownPath_ + ": not a valid COD module: " + why;
    }

private:
    ModuleCheck check_;
    std::string shownPath_;
};

// Ends the run with `line`.
void Fail(RetrievalHost& host, const std::string& line) {
    host.AddLine(line);
    host.SetHasError();
}

// While a run gathers its files in the staging folder, the host names them by their final paths.
class ShownAsFinal {
public:
    ShownAsFinal(RetrievalHost& host, const std::string& staging, const std::string& final) : host_(host) {
        host_.ShowFilesAt(staging, final);
    }
    ~ShownAsFinal() { host_.ShowFilesAt({}, {}); }

private:
    RetrievalHost& host_;
};

}  // namespace

void Retrieve(const Descriptor& record, RetrievalHost& host) {
    const std::string base = BaseAddress(host.DescriptorUrl());
    const std::vector<std::string> entries = host.ListLines();

    // Every name becomes one path component below the storage folder, never more, and no file of
    // the package may take another's place.
    if (!NamesAreSafe(record.name, entries)) return Fail(host, kUrlError);
    if (host.Cancelled()) return;

    const std::string storageFolder = platform::StorageFolder();
    const std::string appFolder = storageFolder + record.name;
    const std::string finalFolder = appFolder + "/";
    platform::RemoveLeftovers(storageFolder);
    if (platform::DirectoryExists(appFolder)) platform::RemoveLeftovers(appFolder);

    std::vector<ModuleSource> modules;
    std::vector<std::string> fileNames = {record.name + ".jad"};
    for (const auto& entry : entries) {
        modules.push_back(ResolveEntry(base, entry));
        fileNames.push_back(modules.back().storedName);
    }
    fileNames.push_back(record.name + ".alx");

    // What stands in the way is found before anything is fetched.
    std::string error;
    if (platform::PathExists(appFolder) && !platform::DirectoryExists(appFolder))
        return Fail(host, "Cannot create the folder " + appFolder + ": File exists");
    for (const auto& name : fileNames) {
        if (platform::DirectoryExists(finalFolder + name))
            return Fail(host, "Cannot write " + finalFolder + name + ": Is a directory");
    }

    platform::StagingFolder staging;
    if (!staging.Create(storageFolder, error)) return Fail(host, error);
    const ShownAsFinal shown(host, staging.Path(), finalFolder);
    if (!platform::WriteFileAtomically(staging.Path() + fileNames.front(), DescriptorFileBytes(record.lines), error))
        return Fail(host, error);

    platform::UrlGrabber& downloader = host.Downloader();
    for (std::size_t i = 0; i < modules.size(); ++i) {
        downloader.Stop();
        host.SetFileDone(false);
        downloader.SetFileName(staging.Path() + modules[i].storedName);
        downloader.SetUrl(modules[i].address);
        downloader.SetBodyCheck(std::make_shared<ModuleBodyCheck>(ExpectedModule(record, entries[i], i == 0),
                                                                  finalFolder + modules[i].storedName));
        downloader.Start();
        while (!host.FileDone() && !host.HasError() && !host.Cancelled()) host.WaitForEvents();
        // After a failure the rest of the list is not fetched: the run has already failed.
        if (host.HasError() || host.Cancelled()) break;
    }
    // No transfer of this run may outlive it and report into the next one; a stopped transfer
    // leaves no file behind.
    downloader.Stop();
    if (host.HasError() || host.Cancelled()) return;  // the staging folder goes, the folder stays as it was

    std::vector<std::string> storedModules(fileNames.begin() + 1, fileNames.end() - 1);
    const std::string alx = AlxFileBytes(record, storedModules);
    if (!platform::WriteFileAtomically(staging.Path() + fileNames.back(), alx, error)) return Fail(host, error);
    host.AddLine(SizeLine(static_cast<std::int64_t>(alx.size()), staging.Path() + fileNames.back()));

    if (!staging.Publish(appFolder, fileNames, error)) return Fail(host, error);
    host.OpenFolder(appFolder);
}

}  // namespace retrieval

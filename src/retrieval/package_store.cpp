#include "retrieval/package_store.h"

#include "platform/files/atomic_file.h"
#include "platform/files/folders.h"
#include "platform/text/ascii.h"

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
    if (HasSeparator(name) || name == "..") return false;
    for (const auto& entry : entries) {
        if (!IsPlainComponent(ResolveEntry({}, entry).storedName)) return false;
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

void Retrieve(const Descriptor& record, RetrievalHost& host) {
    const std::string base = BaseAddress(host.DescriptorUrl());
    const std::vector<std::string> entries = host.ListLines();

    // Every name becomes one path component below the storage folder, never more.
    if (!NamesAreSafe(record.name, entries)) {
        host.AddLine(kUrlError);
        host.SetHasError();
        return;
    }
    if (host.Cancelled()) return;

    const std::string storageFolder = platform::StorageFolder();
    const std::string appFolder = storageFolder + record.name;
    const std::string filesFolder = record.name.empty() ? storageFolder : appFolder + "/";
    std::string error;
    if (!platform::DirectoryExists(appFolder) && !platform::CreateFolder(appFolder, error)) {
        host.AddLine(error);
        host.SetHasError();
        return;
    }
    if (!platform::WriteFileAtomically(filesFolder + record.name + ".jad", DescriptorFileBytes(record.lines),
                                       error)) {
        host.AddLine(error);
        host.SetHasError();
        return;
    }

    platform::UrlGrabber& downloader = host.Downloader();
    for (const auto& entry : entries) {
        const ModuleSource source = ResolveEntry(base, entry);
        downloader.Stop();
        host.SetFileDone(false);
        downloader.SetFileName(filesFolder + source.storedName);
        downloader.SetUrl(source.address);
        downloader.Start();
        while (!host.FileDone() && !host.HasError() && !host.Cancelled()) host.WaitForEvents();
        // After a failure the rest of the list is not fetched: the run has already failed.
        if (host.HasError() || host.Cancelled()) break;
    }
    // No transfer of this run may outlive it and report into the next one; a stopped transfer
    // leaves no file behind.
    downloader.Stop();

    if (!host.HasError() && !host.Cancelled()) host.OpenFolder(appFolder);
}

}  // namespace retrieval

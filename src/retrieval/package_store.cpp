#include "retrieval/package_store.h"

#include "platform/files/atomic_file.h"
#include "platform/files/folders.h"

namespace retrieval {
namespace {

constexpr const char* kUrlError = "There has been an error processing the URL";

bool HasSeparator(std::string_view text) { return text.find_first_of("\\/:") != std::string_view::npos; }

}  // namespace

std::string BaseAddress(std::string_view descriptorUrl) {
    std::size_t last = 0;
    for (std::size_t pos = 1; (pos = posfrom(pos, descriptorUrl, "/")) != 0;) last = pos;
    return last == 0 ? std::string() : std::string(descriptorUrl.substr(0, last - 1));
}

bool NamesAreSafe(std::string_view name, const std::vector<std::string>& entries) {
    if (HasSeparator(name) || name == "..") return false;
    for (const auto& entry : entries) {
        if (entry.empty() || entry == "." || entry == ".." || HasSeparator(entry)) return false;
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

    // Every name becomes one path component below the program folder, never more.
    if (!NamesAreSafe(record.name, entries)) {
        host.AddLine(kUrlError);
        host.SetHasError();
        return;
    }

    const std::string programFolder = platform::ProgramFolder();
    const std::string appFolder = programFolder + record.name;
    const std::string filesFolder = record.name.empty() ? programFolder : appFolder + "/";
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
        downloader.Stop();
        host.SetFileDone(false);
        downloader.SetFileName(filesFolder + entry);
        downloader.SetUrl(base + entry);
        downloader.Start();
        while (!host.FileDone() && !host.HasError()) host.WaitForEvents();
        // After a failure the rest of the list is not fetched: the run has already failed.
        if (host.HasError()) break;
    }
    // No transfer of this run may outlive it and report into the next one.
    downloader.Stop();

    if (!host.HasError()) host.OpenFolder(appFolder);
}

}  // namespace retrieval

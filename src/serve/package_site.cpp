#include "serve/package_site.h"

#include "platform/files/folder_handle.h"
#include "platform/files/folders.h"
#include "platform/files/read_only_file.h"
#include "platform/text/ascii.h"
#include "retrieval/descriptor.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace shell {
namespace {

// Longer request paths are refused before any name is looked at; stored names are far shorter.
constexpr std::size_t kLongestTarget = 2048;
// A descriptor is a few kilobytes; anything past this is not read for the index or rewritten.
constexpr std::size_t kLargestDescriptor = 1 << 20;

platform::HttpResponse Status(int status, std::string text) {
    platform::HttpResponse response;
    response.status = status;
    response.SetBody(std::move(text) + "\n", "text/plain; charset=utf-8");
    return response;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A decoded path segment no stored name can be: empty, a step up or in place, a name the store
// hides (".ota-" files and the like start with a dot), or with a separator, a drive or stream
// colon, or a control character.
bool IsMalformedName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return true;
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7f || c == '/' || c == '\\' || c == ':';
    });
}

std::string EntityTag(const platform::ReadOnlyFile& file) {
    char tag[80];
    std::snprintf(tag, sizeof tag, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(file.Identity()),
                  static_cast<unsigned long long>(file.Size()), static_cast<unsigned long long>(file.ModifiedSeconds()));
    return tag;
}

// Whether the client's copy, described by its conditional headers, is still this file.
bool NotModified(const platform::HttpRequest& request, const std::string& tag, std::int64_t modified) {
    const std::string match = request.Header("If-None-Match");
    if (!match.empty()) return match.find(tag) != std::string::npos || match == "*";
    const auto since = ParseHttpDate(request.Header("If-Modified-Since"));
    return since && modified <= *since;
}

// Whether a Range header applies: always, unless If-Range names another version of the file.
bool RangeApplies(const platform::HttpRequest& request, const std::string& tag, std::int64_t modified) {
    const std::string condition = request.Header("If-Range");
    return condition.empty() || condition == tag || condition == HttpDate(modified);
}

// The body of an opened file of media type `type`: a descriptor with its module entries pointing
// here, read whole; any other file as it is on disk, read as the client takes it. False when a
// descriptor cannot be read.
bool SetFileBody(const std::shared_ptr<platform::ReadOnlyFile>& opened, const std::string& type,
                 platform::HttpResponse& response) {
    if (type == MediaTypeFor(".jad")) {
        std::string body;
        if (!opened->ReadAll(body, kLargestDescriptor)) return false;
        response.SetBody(WithLocalModuleEntries(body), type);
        return true;
    }
    response.contentType = type;
    response.length = opened->Size();
    response.body = [opened](std::int64_t offset, char* buffer, std::size_t size) {
        return opened->ReadAt(offset, buffer, size);
    };
    return true;
}

// The answer to a request that may ask for a part of the file: that part (206), a refusal when
// none of it exists (416), or the whole `response` as it is.
platform::HttpResponse AnswerRange(const platform::HttpRequest& request, const std::string& tag, std::int64_t modified,
                                   platform::HttpResponse response) {
    ByteRange range;
    // Range is defined for GET only; any other method gets the whole answer.
    const RangeAnswer answer = request.method == "GET" && RangeApplies(request, tag, modified)
                                   ? ResolveRange(request.Header("Range"), response.length, range)
                                   : RangeAnswer::Whole;
    if (answer == RangeAnswer::Unsatisfiable) {
        platform::HttpResponse refused = Status(416, "Range not satisfiable.");
        refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(response.length));
        return refused;
    }
    if (answer == RangeAnswer::Part) {
        response.status = 206;
        response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                           std::to_string(range.last) + "/" +
                                                           std::to_string(response.length));
        response.body = [whole = std::move(response.body), start = range.first](std::int64_t offset, char* buffer,
                                                                                  std::size_t size) {
            return whole(start + offset, buffer, size);
        };
        response.length = range.last - range.first + 1;
    }
    return response;
}

}  // namespace

PackageSite::PackageSite(std::string folder)
    : folder_(folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder : folder + "/") {
    // A folder that cannot be opened serves nothing: every package request is then a 404.
    (void)served_.Open(folder_);
}

std::vector<PackageListing> PackageSite::Packages() const {
    std::vector<std::string> folders = platform::FolderNames(folder_);
    std::sort(folders.begin(), folders.end());
    std::vector<PackageListing> packages;
    std::map<std::string, Read> read;
    std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& folder : folders) {
        platform::FolderHandle application;
        if (IsMalformedName(folder) || folder[0] == '.' || !served_.OpenFolder(folder, application)) continue;
        std::vector<std::string> files = platform::FolderNames(folder_ + folder);
        std::sort(files.begin(), files.end());
        // The store names the descriptor after its folder; another descriptor will do if that one is not there.
        std::string descriptor = Contains(files, folder + ".jad") ? folder + ".jad" : std::string();
        for (std::size_t i = 0; descriptor.empty() && i < files.size(); ++i)
            if (files[i][0] != '.' && platform::EqualsNoCase(MediaTypeFor(files[i]), MediaTypeFor(".jad")))
                descriptor = files[i];
        platform::ReadOnlyFile file;
        if (descriptor.empty() || !application.OpenFile(descriptor, file)) continue;
        // Opening and asking the system about a file costs little; reading a large descriptor for
        // every page does not. The file that was read is known by its identity, size and time.
        const auto last = read_.find(folder);
        if (last != read_.end() && last->second.descriptor == descriptor && last->second.identity == file.Identity() &&
            last->second.size == file.Size() && last->second.modified == file.ModifiedSeconds()) {
            packages.push_back(last->second.listing);
            read.insert(*last);
            continue;
        }
        std::string body;
        (void)file.ReadAll(body, kLargestDescriptor);
        const retrieval::Descriptor record = retrieval::ReadDescriptor(body);
        const auto attribute = [&record](std::string_view key) { return record.Attribute(key).value_or(""); };
        PackageListing listing{folder, descriptor, attribute("MIDlet-Name"), attribute("MIDlet-Version"),
                               attribute("MIDlet-Vendor"), attribute("MIDlet-Description")};
        packages.push_back(listing);
        read[folder] = {descriptor, file.Identity(), file.Size(), file.ModifiedSeconds(), std::move(listing)};
    }
    // Folders gone since are forgotten.
    read_ = std::move(read);
    return packages;
}

platform::HttpResponse PackageSite::Answer(const platform::HttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        platform::HttpResponse response = Status(405, "Only GET and HEAD are served here.");
        response.headers.emplace_back("Allow", "GET, HEAD");
        return response;
    }
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path.size() > kLongestTarget || path.empty() || path[0] != '/') return Status(400, "Bad request.");
    if (path == "/") {
        platform::HttpResponse response;
        response.SetBody(IndexPage(Packages()), "text/html; charset=utf-8");
        return response;
    }
    // "/<folder>/<file>", each part decoded on its own, so that an encoded "/" stays inside its part.
    const auto slash = path.find('/', 1);
    if (slash == std::string::npos || path.find('/', slash + 1) != std::string::npos) return Status(404, "Not found.");
    const auto folder = PercentDecoded(path.substr(1, slash - 1));
    const auto file = PercentDecoded(path.substr(slash + 1));
    if (!folder || !file || IsMalformedName(*folder) || IsMalformedName(*file)) return Status(400, "Bad request.");
    if ((*folder)[0] == '.' || (*file)[0] == '.' || MediaTypeFor(*file).empty()) return Status(404, "Not found.");
    return AnswerFile(request, *folder, *file);
}

platform::HttpResponse PackageSite::AnswerFile(const platform::HttpRequest& request, const std::string& folder,
                                               const std::string& file) const {
    // Names are taken only as the folders list them: no alias (another case, a short name, a
    // trailing dot) and no device name reaches the file system.
    if (!Contains(platform::FolderNames(folder_), folder) || !Contains(platform::FolderNames(folder_ + folder), file))
        return Status(404, "Not found.");
    // The file is opened first and checked after, through the open folders: a check of the path
    // before an open that follows links would let a link swapped in between lead out of DIR.
    platform::FolderHandle application;
    auto opened = std::make_shared<platform::ReadOnlyFile>();
    if (!served_.OpenFolder(folder, application) || !application.OpenFile(file, *opened))
        return Status(404, "Not found.");

    platform::HttpResponse response;
    const std::string tag = EntityTag(*opened);
    response.headers = {{"ETag", tag}, {"Last-Modified", HttpDate(opened->ModifiedSeconds())}, {"Accept-Ranges", "bytes"}};
    if (NotModified(request, tag, opened->ModifiedSeconds())) {
        response.status = 304;
        return response;
    }
    if (!SetFileBody(opened, MediaTypeFor(file), response)) return Status(500, "The descriptor could not be read.");
    return AnswerRange(request, tag, opened->ModifiedSeconds(), std::move(response));
}

}  // namespace shell

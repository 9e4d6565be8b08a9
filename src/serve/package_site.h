// What the package server answers: the index of the packages stored in one folder, and their
// descriptors, modules and .alx files, read only, and nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/folder_handle.h"
#include "platform/net/http_service.h"
#include "serve/site_text.h"

namespace shell {

class PackageSite {
public:
    // `folder` holds the application folders.
    explicit PackageSite(std::string folder);

    // The packages stored in the folder now, by folder name: every application folder that holds a
    // descriptor. A descriptor is read again only when it has changed since the last call.
    std::vector<PackageListing> Packages() const;

    // The answer to one request. Only GET and HEAD of "/" and of "/<application folder>/<file>"
    // where the file is a descriptor, a module or an .alx in that folder; every name is checked
    // against the folder's own listing, and the file is opened through the served folder held
    // open, each step refusing a link, so no request reaches a file elsewhere.
    platform::HttpResponse Answer(const platform::HttpRequest& request) const;

private:
    platform::HttpResponse AnswerFile(const platform::HttpRequest& request, const std::string& folder,
                                      const std::string& file) const;

    // What the index last read of one application folder's descriptor, and the file it read it from.
    struct Read {
        std::string descriptor;
        std::uint64_t identity = 0;
        std::int64_t size = 0, modified = 0;
        PackageListing listing;
    };

    std::string folder_;            // ends with a separator
    platform::FolderHandle served_;  // the folder, opened once: every file is opened below it
    mutable std::mutex mutex_;      // guards read_
    mutable std::map<std::string, Read> read_;  // by application folder
};

}  // namespace shell

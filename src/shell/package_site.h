// What the package server answers: the index of the packages stored in one folder, and their
// descriptors, modules and .alx files, read only, and nothing else.
#pragma once

#include <string>
#include <vector>

#include "platform/net/http_service.h"
#include "shell/site_text.h"

namespace shell {

class PackageSite {
public:
    // `folder` holds the application folders.
    explicit PackageSite(std::string folder);

    // The packages stored in the folder now, by folder name: every application folder that holds a
    // descriptor.
    std::vector<PackageListing> Packages() const;

    // The answer to one request. Only GET and HEAD of "/" and of "/<application folder>/<file>"
    // where the file is a descriptor, a module or an .alx in that folder; every name is checked
    // against the folder's own listing and the file's resolved path must stay in the folder, so no
    // request reaches a file elsewhere.
    platform::HttpResponse Answer(const platform::HttpRequest& request) const;

private:
    platform::HttpResponse AnswerFile(const platform::HttpRequest& request, const std::string& folder,
                                      const std::string& file) const;
    // Whether `path` resolves to a place inside the served folder.
    bool StaysInside(const std::string& path) const;

    std::string folder_;    // ends with a separator
    std::string resolved_;  // the folder's resolved path
};

}  // namespace shell

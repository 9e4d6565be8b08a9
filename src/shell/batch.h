// The program without a window: each descriptor address is stored as a package in a folder, through
// the same retrieval the window uses. No widget is created, so no display is needed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace shell {

struct BatchOutput {
    std::FILE* out = stdout;         // a size line for every stored file
    std::FILE* err = stderr;         // a line for every failure, and progress when `progress` is set
    bool progress = false;           // one line per file, updated in place (for a terminal)
};

// True when `folder` is a folder or nothing at all (then RunBatch creates it); false when it is a
// file or something else that cannot hold packages.
bool IsUsableOutputFolder(const std::string& folder);

// Stores each address's package in `folder`/<name>/, one after another, after creating `folder`
// and its parents where missing. Returns the exit status: 0 when every package was stored, 1 when
// any failed, 128 and the signal's number when an end request (platform/desktop/end_requests.h)
// stopped the run; the package under way is then left as it was.
int RunBatch(const std::vector<std::string>& urls, const std::string& folder, const BatchOutput& output);

}  // namespace shell

// The program without a window: each descriptor address is stored as a package in a folder, through
// the same retrieval the window uses. No widget is created, so no display is needed.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/handoff/stop_request.h"
#include "store/downloader_settings.h"

namespace shell {

struct BatchOutput {
    std::FILE* out = stdout;  // a size line for every stored file, and the summary
    std::FILE* err = stderr;  // a line for every failure, and the live display when `progress` is set
    bool progress = false;    // `err` is a terminal: a live line per package under way, redrawn in place
};

struct BatchOptions {
    std::vector<std::string> urls;
    std::string folder = ".";
    int jobs = 4;        // packages stored at once
    int perHost = 0;     // requests to one server at once; 0: as many as `jobs`
    int retries = 3;     // tries after the first for a transient failure
    bool force = false;  // fetch every file again, even those stored whole already
    bool quiet = false;  // print failures only
    std::string report;  // a JSON line per package in this file; "" for none
    int maxTime = 0;     // seconds each file may take, retries included; 0: no limit but the rate floor

    // Web archives.
    std::string archive;       // --archive: the replay prefix plain addresses are fetched through; "" none
    std::string at;            // --at: the capture time asked for (1 to 14 digits); "": the newest
    std::string find;          // --find: the address prefix whose descriptors are found in the archive's index
    bool allVersions = false;  // --all-versions: every distinct version found, each in a folder of its own
    std::string archiveIndex;  // --archive-index: the index's address, when not the one the prefix implies
    // How long every request to an archive waits after it refused or reset a connection: it then turns
    // new connections away for a while (doubling with each refusal in a row).
    std::chrono::milliseconds archiveBlock{kArchiveFirstBlock};
};

// The addresses a batch run reads from standard input: one per line, blanks around them dropped,
// empty lines and lines starting with # skipped.
struct AddressInput {
    std::vector<std::string> urls;
    // One line for each line skipped because it is longer than any address can be
    // ("standard input, line 3: longer than 64 KiB, skipped"). Such a line is never held whole.
    std::vector<std::string> skipped;
    // Why the input is refused as a whole, or "" when it is not: a NUL character in an address
    // (which would cut it short), or input that could not be read.
    std::string refused;
};

// Reads `in` to its end in pieces, so that memory stays bounded by the lines it keeps.
AddressInput ReadAddresses(std::FILE* in);

// True when `folder` is a folder or nothing at all (then RunBatch creates it); false when it is a
// file or something else that cannot hold packages.
bool IsUsableOutputFolder(const std::string& folder);

// Stores each address's package in `folder`/<name>/, up to `jobs` at once, after creating `folder`
// and its parents where missing. Returns the exit status: 0 when every package was stored or was up
// to date, 1 when any failed. Once `stop` is raised the packages under way stop and are left as they
// were: 128 and the signal's number when an end request (platform/desktop/end_requests.h) raised it.
int RunBatch(const BatchOptions& options, const BatchOutput& output, platform::StopRequest& stop);

}  // namespace shell

// A realistic archive of over-the-air packages for the benchmark, generated from a seed: the same
// seed gives the same packages, byte for byte, on every run.
//
// Each package sits in a folder of its own on the server, named as the downloader names its folder
// (the MIDlet-Name): "/<Name>/<Name>.jad" beside "/<Name>/<Name>.cod", "/<Name>/<Name>-1.cod", ...
// Most packages have 1 to 13 modules, few modules being likelier than many; a few have 50 to 150.
// Module sizes spread evenly on a log scale from 2 KiB to 200 KiB, and every module starts with
// the bytes of a COD module (DE C0 FF FF) followed by incompressible bytes. Most descriptors give
// each module's size and SHA-1; the others give the size only, and their modules can then be
// checked for change only by the server's validators, which every file carries (ETag,
// Last-Modified).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/keep_alive_server.h"

namespace bench {

struct ArchiveFile {
    std::string path;  // the request target, e.g. "/Pkg042/Pkg042-1.cod"
    ServedFile served;
};

struct ArchivePackage {
    std::string name;            // MIDlet-Name, and the folder on the server and on disk
    std::size_t firstFile = 0;   // its descriptor's index in Archive::files; its modules follow
    std::size_t moduleCount = 0;
    bool digests = false;        // the descriptor gives each module's SHA-1
};

struct Archive {
    std::vector<ArchivePackage> packages;
    std::vector<ArchiveFile> files;
};

Archive GenerateArchive(int packageCount, int largePackages, std::uint64_t seed);

// Lowercase hex of the SHA-1 of `bytes`.
std::string HexSha1(std::string_view bytes);

}  // namespace bench

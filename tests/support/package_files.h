// What the tests of the window and of the batch mode share about packages on disk: paths as the
// program writes them, modules of a given size, their SHA-1 as a descriptor gives it, and a
// snapshot of everything below a folder.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "retrieval/sha1.h"
#include "support/files.h"

namespace testsupport {

// A path as the program writes it: UTF-8 (on Linux the file system's own bytes), with "/" between
// the parts.
inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// A module of `size` bytes: the COD signature, then `fill`.
inline std::string Cod(std::size_t size, char fill) {
    std::string bytes(size, fill);
    bytes.replace(0, 4, "\xDE\xC0\xFF\xFF");
    return bytes;
}

inline std::string Sha1Hex(const std::string& bytes) {
    retrieval::Sha1 sha1;
    sha1.Update(bytes.data(), bytes.size());
    std::string hex;
    for (const auto byte : sha1.Final()) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x ", byte);
        hex += pair;
    }
    hex.pop_back();
    return hex;
}

// Every file and folder below `root`, by relative path with "/" between the parts, with the files'
// bytes.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = Utf8(std::filesystem::relative(entry.path(), root));
        entries[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
    }
    return entries;
}

}  // namespace testsupport

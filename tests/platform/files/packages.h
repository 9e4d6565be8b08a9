// Packages on disk for the publish tests: folders written from a table of files and read back into
// one, and the old and the new package that the interrupted publish goes between.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/files.h"

namespace testsupport {

using Files = std::map<std::string, std::string>;

// Every entry of `folder` with the bytes of its files; a folder reads as "<folder>".
inline Files Contents(const std::filesystem::path& folder) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
    return files;
}

inline void WriteFiles(const std::string& folder, const Files& files) {
    for (const auto& [name, bytes] : files) std::ofstream(folder + name, std::ios::binary) << bytes;
}

inline std::vector<std::string> Names(const Files& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

// A package of five files, and a user's note beside it that no run wrote.
inline const Files kOldPackage = {{"App.jad", "old descriptor"}, {"a.cod", "old a"}, {"b.cod", "old b"},
                                  {"c.cod", "old c"}, {"App.alx", "old alx"}};
inline const Files kUsersOwn = {{"notes.txt", "the user's own"}};
// Its update: a.cod changes, b.cod and c.cod are no longer listed, d.cod is new.
inline const Files kNewPackage = {{"App.jad", "new descriptor"}, {"a.cod", "new a"}, {"d.cod", "new d"},
                                  {"App.alx", "new alx"}};
inline const std::vector<std::string> kNoLongerListed = {"b.cod", "c.cod"};

inline Files With(Files files, const Files& more) {
    files.insert(more.begin(), more.end());
    return files;
}

}  // namespace testsupport

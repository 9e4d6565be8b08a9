// A folder with temporary files and folders as runs of the program leave them, for the tests of
// RemoveLeftovers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace testsupport {

class LeftoversTest : public ::testing::Test {
protected:
    // A temporary file and a temporary folder of process `pid`, as named on disk; the folder holds
    // a read-only file and one with a name outside ASCII, which must not stop its removal.
    std::vector<std::string> PlantLeftoversOf(unsigned long pid) {
        const std::string id = std::to_string(pid);
        const std::string file = ".ota-" + id + "-000000000001.part";
        const std::string folder = ".ota-" + id + "-000000000002.stage";
        Plant(file);
        std::filesystem::create_directory(root_ / folder);
        Plant(std::filesystem::path(folder) / u8"caf\u00E9.cod");
        Plant(std::filesystem::path(folder) / "locked.cod");
        using std::filesystem::perms;
        std::filesystem::permissions(root_ / folder / "locked.cod",
                                     perms::owner_write | perms::group_write | perms::others_write,
                                     std::filesystem::perm_options::remove);
        return {file, folder};
    }

    // A file at `relative` in the folder.
    void Plant(const std::filesystem::path& relative) { std::ofstream(root_ / relative) << "x"; }

    // The names left in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp_;
    const std::filesystem::path& root_ = temp_.path();
};

}  // namespace testsupport

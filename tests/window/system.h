// What the window tests meet differently on each system: whether the window is on screen, the
// system's own words for a failure, and which program folders it can make unwritable. Each system's
// tests folder (qt/ for Linux, win32/ for Windows) answers these.
#pragma once

#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/form.h"

namespace shelltest {

// The window is shown on the screen (neither closed nor hidden).
bool IsOnScreen(const platform::ui::Form& window);

// The reason the downloader gives when nothing listens at the address.
::testing::Matcher<const std::string&> RefusedReason();

struct UnwritableFolder {
    std::string name;
    std::filesystem::path path;
};

// Program folders below `base` that the program cannot write: one that does not exist, and, where
// this system and user can make one, a folder without write permission.
std::vector<UnwritableFolder> UnwritableFolders(const std::filesystem::path& base);

}  // namespace shelltest

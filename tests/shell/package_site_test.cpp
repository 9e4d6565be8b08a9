// The package server's index page reads each stored descriptor as the store reads it: the one
// descriptor reader's rules, seen on the page a handset shows.
#include "shell/package_site.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/reference_file.h"
#include "support/temp_folder.h"

namespace shell {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PackageSite, TheIndexReadsDescriptorsByTheStoresRules) {
    testsupport::TempFolder temp;
    // Saved by a Windows editor: the mark must not hide the name on the first line.
    Write(temp.path() / "Marked" / "Marked.jad",
          "\xEF\xBB\xBFMIDlet-Name: Marked App\r\nMIDlet-Version: 1.0\r\nRIM-COD-URL: Marked.cod\r\n");
    // A key with a space before its colon is no key: the folder's name stands in for the name.
    Write(temp.path() / "Spacing" / "Spacing.jad",
          "MIDlet-Name : Spaced Name\r\nmidlet-vendor:\t Acme \t\r\nRIM-COD-URL: Spacing.cod\r\n");
    // A NUL ends the descriptor; the last of two lines with one key counts.
    Write(temp.path() / "Cut" / "Cut.jad",
          "MIDlet-Name: Early\nMIDlet-Name: Late\nRIM-COD-URL: Cut.cod\n\0MIDlet-Description: hidden\n"s);
    const PackageSite site(temp.path().generic_string());
    EXPECT_TRUE(testsupport::MatchesReference(IndexPage(site.Packages()), "index_page_descriptor_rules"));
}

}  // namespace
}  // namespace shell

// What the window's package tests share: the helpers of support/package_files.h, and a first
// version of a package stored whole.
#pragma once

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/package_files.h"
#include "window_fixture.h"

namespace shelltest {

using testsupport::Cod;
using testsupport::Sha1Hex;
using testsupport::Snapshot;

class PackageTest : public WindowFixture {
protected:
    // Stores version 1.0 of the package "Pack", one checked module, and returns what the program
    // folder then holds.
    std::map<std::string, std::string> StoreVersionOne() {
        const std::string good = Cod(3000, 'g');
        server_.on("/v1/pack.jad", testsupport::Reply::ok("MIDlet-Name: Pack\r\nMIDlet-Version: 1.0\r\nRIM-COD-URL: pack.cod\r\n"
                                                          "RIM-COD-Size: 3000\r\nRIM-COD-SHA1: " + Sha1Hex(good) + "\r\n"));
        server_.on("/v1/pack.cod", testsupport::Reply::ok(good));
        Download(server_.url("/v1/pack.jad"));
        EXPECT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
        return Snapshot(programFolder_);
    }

    // The descriptor of version 2.0, whose module pack.cod is `module`.
    static std::string VersionTwo(const std::string& module) {
        return "MIDlet-Name: Pack\r\nMIDlet-Version: 2.0\r\nRIM-COD-URL: pack.cod\r\nRIM-COD-Size: " +
               std::to_string(module.size()) + "\r\nRIM-COD-SHA1: " + Sha1Hex(module) + "\r\n";
    }

    // After a failed run of version 2.0: the run failed with `line` and said that the stored
    // package is unchanged, and the folder holds exactly `stored`, with no folder opened.
    void ExpectFailedAndKept(const std::map<std::string, std::string>& stored, const std::string& line) {
        EXPECT_TRUE(window_->HasError());
        EXPECT_THAT(FailureLine(), ::testing::HasSubstr(line));
        EXPECT_EQ(Lines().back(), KeptLine("Pack"));
        EXPECT_EQ(Snapshot(programFolder_), stored);
        EXPECT_THAT(launched_, ::testing::IsEmpty());
    }
};

}  // namespace shelltest

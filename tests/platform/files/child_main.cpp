// The test program's main: it runs the tests, or, started by a test with "--child <role>", plays
// one part of a run of the program in a process of its own, which the test may kill.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "child_process.h"
#include "packages.h"
#include "platform/files/folder_lock.h"
#include "platform/files/staging.h"

namespace {

// Makes a staging folder in the folder named on the first input line, writes its path, and
// holds it until the input ends; then ends as a killed run would, leaving the folder behind.
int HoldStagingFolder() {
    std::string parent;
    std::getline(std::cin, parent);
    platform::StagingFolder staging;
    if (!staging.Create(parent)) return 1;
    std::printf("%s\n", staging.Path().c_str());
    std::fflush(stdout);
    while (std::cin.get() != EOF) {
    }
    testsupport::DieAtOnce();
}

// Takes the turn of the folder named on the first input line, says "held", and keeps it until
// the input ends, as a run that stopped moving would.
int HoldTurn() {
    std::string folder;
    std::getline(std::cin, folder);
    platform::FolderLock turn;
    platform::TurnWaitStop stop;
    const platform::Result<platform::FolderLock::Outcome> taken = turn.Acquire(folder, stop);
    if (!taken || *taken != platform::FolderLock::Outcome::kTaken) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    while (std::cin.get() != EOF) {
    }
    return 0;
}

// Publishes the new package into the App folder of the folder named on the first input line, over
// the old one, and ends at once after the step given on the second line.
int PublishUntilStep() {
    std::string root, step;
    std::getline(std::cin, root);
    std::getline(std::cin, step);
    const int last = std::stoi(step);
    platform::StagingFolder staging([last](int done) {
        if (done == last) testsupport::DieAtOnce();
    });
    if (!staging.Create(root)) return 1;
    testsupport::WriteFiles(staging.Path(), testsupport::kNewPackage);
    if (!staging.Flush()) return 1;
    const platform::Result<> published =
        staging.Publish(root + "App", testsupport::Names(testsupport::kNewPackage), testsupport::kNoLongerListed);
    return published ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") {
        const std::string role = argv[2];
        if (role == "stage") return HoldStagingFolder();
        if (role == "publish") return PublishUntilStep();
        if (role == "turn") return HoldTurn();
        return 2;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// What a run leaves on disk where POSIX calls take part: a file size limit that fills the disk as
// a writer meets it, and leftovers of a process that kill() shows to be gone.
#include "support/succeeded.h"
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

#include "package_fixture.h"
#include "platform/files/atomic_file.h"

namespace shelltest {
namespace {

// A write past the file size limit fails with EFBIG, as on a full disk; the stored package stays as
// it was.
TEST_F(PackageTest, AFullDiskLeavesTheStoredPackageAsItWas) {
    const auto stored = StoreVersionOne();
    const std::string next = Cod(5000, 'n');
    server_.on("/v2/pack.jad", Reply::ok(VersionTwo(next) + "RIM-COD-URL-1: pack-1.cod\r\n"));
    server_.on("/v2/pack.cod", Reply::ok(next));
    server_.on("/v2/pack-1.cod", Reply::ok(Cod(200 * 1024, 'b')));
    launched_.clear();

    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending the process
    rlimit original{};
    ::getrlimit(RLIMIT_FSIZE, &original);
    rlimit limited = original;
    limited.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limited);
    Download(server_.url("/v2/pack.jad"));
    ::setrlimit(RLIMIT_FSIZE, &original);
    std::signal(SIGXFSZ, SIG_DFL);

    ExpectFailedAndKept(stored, "File too large");
}

// A killed run leaves temporary files and folders; the next run in that folder removes them, but
// not the file of a writer that is still at work, nor anything else.
TEST_F(PackageTest, ARunRemovesWhatAKilledRunLeft) {
    pid_t gone = 4194303;
    while (::kill(gone, 0) == 0 || errno != ESRCH) --gone;
    const std::string dead = ".ota-" + std::to_string(gone) + "-";
    platform::AtomicFile writer;
    std::string error;
    ASSERT_TRUE(testsupport::Succeeded(writer.Open((programFolder_ / "Other.jad").string())));
    ASSERT_EQ(Snapshot(programFolder_).size(), 1u);
    const std::string alive = Snapshot(programFolder_).begin()->first;
    fs::create_directories(programFolder_ / "Pack");
    std::ofstream(programFolder_ / (dead + "0123456789ab.part")) << "half a module";
    fs::create_directories(programFolder_ / (dead + "0123456789ab.stage") / ".replaced");
    std::ofstream(programFolder_ / (dead + "0123456789ab.stage") / "pack.cod") << "staged";
    std::ofstream(programFolder_ / "Pack" / (dead + "ba9876543210.part")) << "half a descriptor";
    std::ofstream(programFolder_ / "Pack" / ".ota-notes") << "the user's own";

    server_.on("/p.jad", Reply::ok("MIDlet-Name: Pack\nRIM-COD-URL: pack.cod\n"));
    server_.on("/pack.cod", Reply::ok(Cod(10, 'p')));
    Download(server_.url("/p.jad"));
    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());

    std::vector<std::string> left;
    for (const auto& [name, bytes] : Snapshot(programFolder_)) left.push_back(name);
    EXPECT_THAT(left, ElementsAre(alive, "Pack", "Pack/.ota-notes", "Pack/Pack.alx", "Pack/Pack.jad", "Pack/pack.cod"));
}

}  // namespace
}  // namespace shelltest

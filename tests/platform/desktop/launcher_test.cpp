#include "platform/desktop/launcher.h"

#include "platform/desktop/system_opener.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

using Targets = std::vector<std::string>;

Launcher RecordInto(Targets& targets) {
    return [&targets](const std::string& target) { targets.push_back(target); };
}

// Whether `launcher` is the desktop's own handler, found out without calling it: a call would start
// a browser.
bool IsSystemOpener(const Launcher& launcher) {
    using Opener = void (*)(const std::string&);
    const Opener* opener = launcher.target<Opener>();
    return opener != nullptr && *opener == &detail::OpenWithSystem;
}

// Each case leaves the desktop's handler in place, as the program has it.
class LauncherTest : public ::testing::Test {
protected:
    void TearDown() override { SetLauncher({}); }

    Targets first_, second_;
};

TEST_F(LauncherTest, TheDesktopsHandlerIsTheOneInPlace) {
    EXPECT_TRUE(IsSystemOpener(SetLauncher(RecordInto(first_))));
    EXPECT_FALSE(IsSystemOpener(SetLauncher({})));  // the recorder was in place
}

TEST_F(LauncherTest, AReplacementReceivesEachTargetByteForByte) {
    const Targets targets = {
        "http://www.example.com/how-to.html",
        "HTTPS://Example.org/a b",
        "/home/user/Th\xC3\xA8mes",
        "C:/Caf\xE9/App",  // not UTF-8: the bytes stay as written
        "/tmp/a;rm -rf $HOME",
        "",
    };
    SetLauncher(RecordInto(first_));
    for (const std::string& target : targets) OpenWithDesktop(target);
    EXPECT_EQ(first_, targets);
}

TEST_F(LauncherTest, SetLauncherHandsBackTheLauncherItReplaced) {
    SetLauncher(RecordInto(first_));
    Launcher replaced = SetLauncher(RecordInto(second_));
    OpenWithDesktop("x");
    replaced("direct");
    EXPECT_EQ(first_, Targets{"direct"});
    EXPECT_EQ(second_, Targets{"x"});
}

TEST_F(LauncherTest, AnEmptyReplacementBringsBackTheDesktopsHandler) {
    SetLauncher(RecordInto(first_));
    SetLauncher({});
    EXPECT_TRUE(IsSystemOpener(SetLauncher(RecordInto(second_))));
    OpenWithDesktop("x");
    EXPECT_TRUE(first_.empty());
    EXPECT_EQ(second_, Targets{"x"});
}

// A handler that throws is dropped like one that fails: the exception would otherwise leave through
// the click handler that opened the page. The seam stays usable after it.
TEST_F(LauncherTest, AThrowingLauncherDoesNotReachTheCaller) {
    SetLauncher([](const std::string&) { throw std::runtime_error("no browser"); });
    EXPECT_NO_THROW(OpenWithDesktop("http://www.example.com/"));
    SetLauncher(RecordInto(first_));
    OpenWithDesktop("after");
    EXPECT_EQ(first_, Targets{"after"});
}

}  // namespace
}  // namespace platform

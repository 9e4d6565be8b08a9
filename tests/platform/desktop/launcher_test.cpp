#include "platform/desktop/launcher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(Launcher, ReplacementReceivesTargetsAndCanBeSwappedBack) {
    std::vector<std::string> first, second;
    Launcher original = SetLauncher([&](const std::string& target) { first.push_back(target); });
    ASSERT_TRUE(original);

    OpenWithDesktop("http://www.example.com/");
    OpenWithDesktop("/home/user/Th\xc3\xa8mes");
    EXPECT_EQ(first, (std::vector<std::string>{"http://www.example.com/", "/home/user/Th\xc3\xa8mes"}));

    Launcher recorder = SetLauncher([&](const std::string& target) { second.push_back(target); });
    recorder("direct");  // the returned launcher is the one that was replaced
    EXPECT_EQ(first.back(), "direct");
    OpenWithDesktop("x");
    EXPECT_EQ(second, std::vector<std::string>{"x"});

    // Restoring the desktop's handler: hand back the original, and an empty function does too.
    SetLauncher(original);
    Launcher previous = SetLauncher({});
    EXPECT_TRUE(previous);
    Launcher restored = SetLauncher(original);
    EXPECT_TRUE(restored);
    SetLauncher({});
}

// A handler that throws is dropped like one that fails: the exception would otherwise leave through
// the click handler that opened the page.
TEST(Launcher, AThrowingLauncherDoesNotReachTheCaller) {
    SetLauncher([](const std::string&) { throw std::runtime_error("no browser"); });
    EXPECT_NO_THROW(OpenWithDesktop("http://www.example.com/"));
    SetLauncher({});
}

}  // namespace
}  // namespace platform

// Runs a test in a network namespace of its own, where loopback is the only interface.
//
// A test that looks up a name nobody serves would otherwise ask the machine's DNS server, which
// lives off this machine. In the private namespace the resolver still reads /etc/hosts and
// /etc/resolv.conf, but it has no route to any name server, so the look-up fails at once and no
// packet leaves the machine.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// True in a process that RunTestInPrivateNetwork started.
bool InPrivateNetwork();

// The names of the network interfaces this process sees.
std::vector<std::string> NetworkInterfaces();

struct PrivateRun {
    enum class Outcome {
        Passed,
        Failed,
        NotPermitted,  // the system refused a private network namespace (no privilege, no user namespaces)
    };
    Outcome outcome = Outcome::Failed;
    std::string output;  // what the run wrote, or why it could not start
};

// Runs this test executable again, limited to the GoogleTest `testName` ("Suite.Name"), in a new
// network namespace with loopback up: as root a plain network namespace, otherwise one inside a
// new user namespace. The run passes only when that one test ran and passed; a run still going
// after `limit` is killed and fails.
PrivateRun RunTestInPrivateNetwork(const std::string& testName, std::chrono::seconds limit);

}  // namespace testsupport

// The start of a test that looks up a name nobody serves, in a test program that uses GoogleTest.
// Outside the private namespace it runs the test again inside one, reports how that went
// (skipping, with the reason, where the system gives no namespace) and returns; inside one it checks
// that loopback is the only interface, and the test goes on.
#define OTA_TEST_IN_PRIVATE_NETWORK()                                                                             \
    do {                                                                                                          \
        if (!::testsupport::InPrivateNetwork()) {                                                                 \
            const auto* ota_test = ::testing::UnitTest::GetInstance()->current_test_info();                       \
            const auto ota_run = ::testsupport::RunTestInPrivateNetwork(                                          \
                std::string(ota_test->test_suite_name()) + "." + ota_test->name(), std::chrono::seconds(60));     \
            if (ota_run.outcome == ::testsupport::PrivateRun::Outcome::NotPermitted)                              \
                GTEST_SKIP() << "this system gives the test no network namespace of its own, and without one "    \
                                "the look-up would reach the DNS server: "                                        \
                             << ota_run.output;                                                                   \
            EXPECT_EQ(ota_run.outcome, ::testsupport::PrivateRun::Outcome::Passed) << ota_run.output;             \
            return;                                                                                               \
        }                                                                                                         \
        ASSERT_THAT(::testsupport::NetworkInterfaces(), ::testing::ElementsAre("lo"));                            \
    } while (false)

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

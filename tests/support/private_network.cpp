// A private network namespace for one test; see private_network.h.
//
// The test executable forks, the child enters the namespace, brings loopback up (a new namespace
// starts with it down, and the loopback HTTP server needs it) and executes the same binary again
// with a GoogleTest filter and a marker in its environment. Entering happens in the child after
// fork because a user namespace can only be entered by a single-threaded process, and the child of
// a threaded test process is one: it may then make only async-signal-safe calls until execve, so
// everything it needs is prepared before the fork.
#include "support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace testsupport {
namespace {

constexpr std::string_view kMarker = "OTA_TEST_PRIVATE_NETWORK";
constexpr int kNotPermitted = 77;
constexpr int kSetupFailed = 78;

// --- Async-signal-safe helpers for the child between fork and execve. ---

void Say(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

void SayErrno(const char* step) {
    const int code = errno;
    std::array<char, 16> digits{};
    std::size_t at = digits.size() - 1;
    int rest = code;
    do {
        digits[--at] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && at > 0);
    Say(step);
    Say(" failed, errno ");
    Say(&digits[at]);
    Say("\n");
}

bool WriteProcFile(const char* path, const char* text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const auto length = static_cast<ssize_t>(std::strlen(text));
    const bool written = ::write(fd, text, length) == length;
    ::close(fd);
    return written;
}

// As root, a plain network namespace. Otherwise a user namespace comes first, in which the user
// keeps its own ids (so file permissions in the test mean what they mean outside) and gains the
// right to configure the new network namespace.
bool EnterPrivateNetwork(const char* uidMap, const char* gidMap) {
    if (::unshare(CLONE_NEWNET) == 0) return true;
    if (errno != EPERM) {
        SayErrno("unshare(CLONE_NEWNET)");
        return false;
    }
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        SayErrno("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        return false;
    }
    if (!WriteProcFile("/proc/self/setgroups", "deny") || !WriteProcFile("/proc/self/uid_map", uidMap) ||
        !WriteProcFile("/proc/self/gid_map", gidMap)) {
        SayErrno("writing the user namespace's id maps");
        return false;
    }
    return true;
}

bool BringUpLoopback() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SayErrno("socket");
        return false;
    }
    ifreq request{};
    std::memcpy(request.ifr_name, "lo", 3);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up) SayErrno("bringing up lo");
    ::close(fd);
    return up;
}

// --- The parent. ---

// Reads the child's output until it closes its end or the deadline passes. Returns false on the
// deadline.
bool ReadUntilClosed(int fd, std::chrono::steady_clock::time_point deadline, std::string& output) {
    std::array<char, 4096> buffer{};
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        output.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

}  // namespace

bool InPrivateNetwork() { return std::getenv(std::string(kMarker).c_str()) != nullptr; }

std::vector<std::string> NetworkInterfaces() {
    std::vector<std::string> names;
    if (struct if_nameindex* list = ::if_nameindex()) {
        for (const struct if_nameindex* i = list; i->if_index != 0; ++i) names.emplace_back(i->if_name);
        ::if_freenameindex(list);
    }
    return names;
}

PrivateRun RunTestInPrivateNetwork(const std::string& testName, std::chrono::seconds limit) {
    PrivateRun run;
    std::error_code error;
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error) {
        run.output = "cannot find this executable: " + error.message();
        return run;
    }
    const std::string filter = "--gtest_filter=" + testName;
    std::array<char*, 4> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()),
                                 const_cast<char*>("--gtest_color=no"), nullptr};

    const std::string marker = std::string(kMarker) + "=1";
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!std::string_view(*e).starts_with(std::string(kMarker) + "=")) envp.push_back(*e);
    }
    envp.push_back(const_cast<char*>(marker.c_str()));
    envp.push_back(nullptr);

    const std::string uidMap = std::to_string(::getuid()) + " " + std::to_string(::getuid()) + " 1";
    const std::string gidMap = std::to_string(::getgid()) + " " + std::to_string(::getgid()) + " 1";

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.output = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.output = std::string("fork: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return run;
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        if (!EnterPrivateNetwork(uidMap.c_str(), gidMap.c_str())) ::_exit(kNotPermitted);
        if (!BringUpLoopback()) ::_exit(kSetupFailed);
        ::execve(exe.c_str(), argv.data(), envp.data());
        SayErrno("execve");
        ::_exit(kSetupFailed);
    }
    ::close(pipeFds[1]);

    const bool finished = ReadUntilClosed(pipeFds[0], std::chrono::steady_clock::now() + limit, run.output);
    ::close(pipeFds[0]);
    if (!finished) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (!finished) {
        run.output += "\n[the run did not finish within " + std::to_string(limit.count()) + " s and was killed]";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kNotPermitted) {
        run.outcome = PrivateRun::Outcome::NotPermitted;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               run.output.find("[       OK ] " + testName + " (") != std::string::npos) {
        run.outcome = PrivateRun::Outcome::Passed;
    }
    return run;
}

}  // namespace testsupport

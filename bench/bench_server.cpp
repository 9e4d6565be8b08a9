// Loopback server for the downloader benchmark, in a process of its own so that neither client's
// timing or memory includes the server's.
//
// Serves /small/000.cod ... /small/NNN.cod (64 KiB each) and /big.cod (512 MiB), all generated
// bodies that are never held in memory. Prints its port on stdout, then serves until its standard
// input closes or it receives SIGTERM or SIGINT.
//
// Usage: bench_server [SMALL_COUNT]   (default 200)
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/http_server.h"
#include "support/stop_signals.h"

namespace {

constexpr std::uint64_t kSmallSize = 64 * 1024;
constexpr std::uint64_t kBigSize = 512ULL * 1024 * 1024;

std::string SmallPath(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "/small/%03d.cod", index);
    return name;
}

testsupport::Reply Generated(std::uint64_t size) {
    testsupport::Reply reply;
    reply.headers.emplace_back("Content-Type", "application/vnd.rim.cod");
    reply.generatedSize = size;
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    const int smallCount = argc > 1 ? std::atoi(argv[1]) : 200;
    if (smallCount < 0 || smallCount > 1000) {
        std::fprintf(stderr, "bench_server: SMALL_COUNT must be 0..1000\n");
        return 2;
    }

    // Block the stop signals before the server starts its threads, so that they all inherit the
    // mask and the signals arrive only through the signalfd polled below.
    const int signalFd = bench::StopSignalFd();
    if (signalFd < 0) {
        std::perror("bench_server: signalfd");
        return 1;
    }

    testsupport::HttpServer server;
    for (int i = 0; i < smallCount; ++i) server.on(SmallPath(i), Generated(kSmallSize));
    server.on("/big.cod", Generated(kBigSize));

    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);

    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalFd, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) continue;  // EINTR
        if (fds[1].revents != 0) break;
        if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) break;
        if (fds[0].revents & POLLIN) {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) break;  // end of input: the benchmark is over
        }
    }
    ::close(signalFd);
    return 0;  // the server's destructor closes every connection and joins its threads
}

// Loopback archive for the archive benchmark: a set of generated packages (support/package_set.h)
// served over connections that stay open, in a process of its own so that no client's timing or
// memory includes the server's.
//
// Usage: archive_server LIST_FOLDER [PACKAGES [LARGE]]   (defaults 100 and 4, seed fixed)
//
// Writes into LIST_FOLDER, for the benchmark script: "descriptors" (each package's descriptor
// path, one a line), "files" (every path served: descriptors and modules) and "expected.sha1" (the
// SHA-1 of every descriptor and module under its path as stored, "Name/Name-1.cod", in the form
// `sha1sum -c` reads). Then prints its port on stdout and reads commands, one a line, from its
// standard input until it closes (or SIGTERM or SIGINT arrives):
//   think MS    each answer waits MS milliseconds after its request arrived     -> "ok"
//   limit N     429 to a request arriving while N others are in flight; 0: none -> "ok"
//   counters    what was answered since the last "counters"                     -> one line
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "support/keep_alive_server.h"
#include "support/package_set.h"
#include "support/stop_signals.h"

namespace {

constexpr std::uint64_t kSeed = 20090303;

bool WriteLists(const std::string& folder, const bench::Archive& archive) {
    std::ofstream descriptors(folder + "/descriptors"), files(folder + "/files"), sums(folder + "/expected.sha1");
    for (const bench::ArchivePackage& package : archive.packages) descriptors << archive.files[package.firstFile].path << '\n';
    for (const bench::ArchiveFile& file : archive.files) {
        files << file.path << '\n';
        sums << bench::HexSha1(file.served.body) << "  " << file.path.substr(1) << '\n';
    }
    descriptors.flush();
    files.flush();
    sums.flush();
    return descriptors.good() && files.good() && sums.good();
}

// Carries out one command line; false for one it does not know.
bool Command(const std::string& line, bench::KeepAliveServer& server) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const long value = space == std::string::npos ? -1 : std::strtol(line.c_str() + space + 1, nullptr, 10);
    if (verb == "think" && value >= 0 && value <= 10000) {
        server.setThinkTime(std::chrono::milliseconds(value));
    } else if (verb == "limit" && value >= 0 && value <= 1000) {
        server.setInFlightLimit(static_cast<unsigned>(value));
    } else if (verb == "counters") {
        const bench::ServerCounters c = server.takeCounters();
        std::printf("requests %llu ok %llu not-modified %llu too-many %llu not-found %llu body-bytes %llu "
                    "connections %llu peak-in-flight %llu\n",
                    static_cast<unsigned long long>(c.requests), static_cast<unsigned long long>(c.ok),
                    static_cast<unsigned long long>(c.notModified), static_cast<unsigned long long>(c.tooMany),
                    static_cast<unsigned long long>(c.notFound), static_cast<unsigned long long>(c.bodyBytes),
                    static_cast<unsigned long long>(c.connections), static_cast<unsigned long long>(c.peakInFlight));
        std::fflush(stdout);
        return true;
    } else {
        return false;
    }
    std::printf("ok\n");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int packages = argc > 2 ? std::atoi(argv[2]) : 100;
    const int large = argc > 3 ? std::atoi(argv[3]) : 4;
    if (argc < 2 || argc > 4 || packages < 1 || packages > 999 || large < 0 || large > packages) {
        std::fprintf(stderr, "usage: archive_server LIST_FOLDER [PACKAGES (1..999) [LARGE (0..PACKAGES)]]\n");
        return 2;
    }
    // Block the stop signals before the server starts its threads, so that they all inherit the
    // mask and the signals arrive only through the signalfd polled below.
    const int signalFd = bench::StopSignalFd();
    if (signalFd < 0) {
        std::perror("archive_server: signalfd");
        return 1;
    }

    bench::Archive archive = bench::GenerateArchive(packages, large, kSeed);
    if (!WriteLists(argv[1], archive)) {
        std::fprintf(stderr, "archive_server: cannot write the lists into %s\n", argv[1]);
        return 1;
    }
    bench::KeepAliveServer server;
    for (bench::ArchiveFile& file : archive.files) server.on(file.path, std::move(file.served));
    std::printf("%u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);

    bench::ServeCommands(signalFd, [&server](const std::string& line) {
        if (!Command(line, server)) {
            std::printf("unknown command: %s\n", line.c_str());
            std::fflush(stdout);
        }
    });
    return 0;  // the server's destructor closes every connection and joins its threads
}

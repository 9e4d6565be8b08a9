// The downloader side of the benchmark: fetches URLs one after another with one UrlGrabber in file
// mode, pumping its UiQueue on this thread as the window's event loop would.
//
// Usage: grabber_fetch [--rss-file FILE] OUTDIR URL...
// Each URL is saved in OUTDIR under the last segment of its path. Exits 1 on the first error event
// (or a download whose size disagrees with its progress), 2 on bad arguments. At the end, writes
// the process's peak resident set in KiB to FILE, or to stderr without --rss-file.
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/handoff/ui_queue.h"
#include "platform/net/url_grabber.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: grabber_fetch [--rss-file FILE] OUTDIR URL...\n");
    return 2;
}

std::string LastSegment(const std::string& url) {
    std::string path = url;
    if (const auto query = path.find_first_of("?#"); query != std::string::npos) path.resize(query);
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

long PeakRssKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;  // KiB on Linux
#endif
}

}  // namespace

int main(int argc, char** argv) {
    std::string rssFile;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--rss-file") == 0) {
        if (arg + 1 >= argc) return Usage();
        rssFile = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg < 2) return Usage();
    const std::string outDir = argv[arg++];
    std::vector<std::string> urls(argv + arg, argv + argc);

    platform::UiQueue queue;
    platform::NetworkContext network;
    platform::UrlGrabber grabber(network, queue);
    grabber.SetAgent("JEDI-VCL");
    grabber.SetOutputMode(platform::OutputMode::omFile);

    bool finished = false;
    bool failed = false;
    std::int64_t lastPosition = 0;
    grabber.OnProgress = [&](platform::UrlGrabber&, std::int64_t position, std::int64_t, const std::string&,
                             bool& keepGoing) {
        lastPosition = position;
        keepGoing = true;
    };
    grabber.OnDoneFile = [&](platform::UrlGrabber&, const std::string& fileName, std::int64_t size,
                             const std::string& url, const platform::Response&) {
        if (size != lastPosition) {
            std::fprintf(stderr, "grabber_fetch: %s: %lld bytes saved to %s, but progress said %lld\n",
                         url.c_str(), static_cast<long long>(size), fileName.c_str(),
                         static_cast<long long>(lastPosition));
            failed = true;
        }
        finished = true;
    };
    grabber.OnError = [&](platform::UrlGrabber&, const std::string& text) {
        std::fprintf(stderr, "grabber_fetch: %s\n", text.c_str());
        failed = true;
        finished = true;
    };

    for (const std::string& url : urls) {
        const std::string name = LastSegment(url);
        if (name.empty()) {
            std::fprintf(stderr, "grabber_fetch: no file name in %s\n", url.c_str());
            return 2;
        }
        grabber.Stop();
        if (const platform::Result<> set = grabber.SetUrl(url); !set) {
            std::fprintf(stderr, "grabber_fetch: %s\n", set.failure().Text().c_str());
            return 1;
        }
        grabber.SetFileName(outDir + "/" + name);
        finished = false;
        lastPosition = 0;
        grabber.Start();
        queue.RunUntil([&] { return finished; });
        if (failed) return 1;
    }
    grabber.Stop();

    const long peak = PeakRssKiB();
    if (rssFile.empty()) {
        std::fprintf(stderr, "grabber_fetch: peak RSS %ld KiB\n", peak);
    } else if (std::FILE* out = std::fopen(rssFile.c_str(), "w")) {
        std::fprintf(out, "%ld\n", peak);
        std::fclose(out);
    } else {
        std::perror(rssFile.c_str());
        return 1;
    }
    return 0;
}

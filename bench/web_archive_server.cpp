// Loopback web archive for the web archive benchmark (scripts/bench-web-archive): the stand-in
// archive of the tests (support/web_archive.h) holding the captures of one long-gone host, in a
// process of its own so that no client's timing includes the archive's.
//
// Usage: web_archive_server LIST_FOLDER [PACKAGES]   (default 100, seed fixed)
//
// The host apps.example.com had PACKAGES applications, each a descriptor at /ota/<Name>.jad
// (captured as text/vnd.sun.j2me.app-descriptor) listing 1 to 8 modules with RIM-COD-Size and
// RIM-COD-SHA1: most named beside the descriptor, and in every fourth package some by full address
// on a second host, cdn.example.net. Modules of 2 KiB to 200 KiB, even on a log scale. Each module
// was captured near its descriptor: about half at the descriptor's very stamp (replay answers at
// once), the others seconds to minutes later (replay at the descriptor's stamp answers 302 to the
// exact capture first). The host's pages and images were captured too, as a crawl finds them, so
// the index has more than descriptors to answer with.
//
// Writes into LIST_FOLDER "expected.sha1": the SHA-1 of every descriptor and module under its path
// as stored, "<Name>/<Name>-1.cod", in the form `sha1sum -c` reads, and "host" (the address to
// --find). Then prints its port on stdout and reads commands, one a line, from its standard input
// until it closes (or SIGTERM or SIGINT arrives):
//   public-port N  the port it names in its redirects: that of the relay in front of it  -> "ok"
//   counters       what it answered since the last "counters"                            -> one line
//                  "requests R index I replay-200 A replay-302 B not-found C connections N"
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/package_set.h"
#include "support/random.h"
#include "support/stop_signals.h"
#include "support/web_archive.h"

namespace {

using bench::Random;

constexpr std::uint64_t kSeed = 20110304;
constexpr const char* kHost = "apps.example.com";
constexpr const char* kSecondHost = "cdn.example.net";
constexpr const char* kDescriptorType = "text/vnd.sun.j2me.app-descriptor";


std::string Bytes(Random& random, std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random.Next();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) body[i + j] = static_cast<char>(word >> (8 * j));
    }
    return body;
}

std::string ModuleBody(Random& random) {
    std::string body = Bytes(random, static_cast<std::size_t>(2048.0 * std::pow(100.0, random.Unit())));
    const char magic[] = {'\xDE', '\xC0', '\xFF', '\xFF'};
    body.replace(0, 4, magic, 4);
    return body;
}

// A stamp of `seconds` after 2009-01-01 00:00:00 UTC, within that year.
std::string Stamp(std::uint64_t seconds) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::uint64_t day = seconds / 86400 % 365;
    int month = 0;
    while (day >= static_cast<std::uint64_t>(kDays[month])) day -= kDays[month++];
    char text[32];
    std::snprintf(text, sizeof text, "2009%02d%02d%02d%02d%02d", month + 1, static_cast<int>(day + 1),
                  static_cast<int>(seconds / 3600 % 24), static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    return text;
}

// Which captures the archive holds, to tell what each request it was sent was answered with.
class Ledger {
public:
    void add(const std::string& original, const std::string& stamp) { stamps_[original].insert(stamp); }

    std::string counters(const testsupport::WebArchive& archive) {
        static const std::regex kReplay("^/web/([0-9]{1,14})([a-z]{2}_)?/(.*)$");
        const std::vector<testsupport::Request> all = archive.requests();
        std::uint64_t index = 0, exact = 0, redirected = 0, missing = 0;
        for (std::size_t i = seen_; i < all.size(); ++i) {
            const std::string& target = all[i].target;
            std::smatch m;
            if (target.rfind("/cdx/search/cdx", 0) == 0) {
                ++index;
            } else if (std::regex_match(target, m, kReplay)) {
                const auto found = stamps_.find(m[3].str());
                if (found == stamps_.end()) {
                    ++missing;
                } else if (found->second.contains(m[1].str())) {
                    ++exact;
                } else {
                    ++redirected;
                }
            } else {
                ++missing;
            }
        }
        const std::size_t connections = archive.connections();
        char line[256];
        std::snprintf(line, sizeof line, "requests %zu index %llu replay-200 %llu replay-302 %llu not-found %llu connections %zu",
                      all.size() - seen_, static_cast<unsigned long long>(index), static_cast<unsigned long long>(exact),
                      static_cast<unsigned long long>(redirected), static_cast<unsigned long long>(missing),
                      connections - connections_);
        seen_ = all.size();
        connections_ = connections;
        return line;
    }

private:
    std::map<std::string, std::set<std::string>> stamps_;
    std::size_t seen_ = 0;
    std::size_t connections_ = 0;
};

// Records every capture into `archive` and `ledger`, and the stored files' sums into `sums`.
void Fill(testsupport::WebArchive& archive, Ledger& ledger, int packages, std::ostream& sums) {
    Random random(kSeed);
    auto capture = [&](const std::string& original, const std::string& stamp, std::string body, const char* type) {
        archive.capture(original, stamp, std::move(body), type);
        ledger.add(original, stamp);
    };
    const std::string site = std::string("http://") + kHost;
    capture(site + "/", Stamp(3600), "<html><head><title>Apps</title></head><body>OTA</body></html>", "text/html");
    capture(site + "/index.html", Stamp(3700), "<html><head><title>Apps</title></head><body>OTA</body></html>",
            "text/html");
    for (int p = 0; p < packages; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "App%03d", p);
        const std::string descriptorAddress = site + "/ota/" + name + ".jad";
        // A capture a day or so apart from the last, at some second of it.
        const std::uint64_t at = 86400ULL * static_cast<std::uint64_t>(p + 1) + random.Between(0, 80000);
        const std::string stamp = Stamp(at);
        const std::size_t modules = random.Between(0, 9) < 4 ? 1 : random.Between(2, 8);
        const bool elsewhere = p % 4 == 3;
        std::string descriptor = std::string("MIDlet-Name: ") + name + "\r\nMIDlet-Version: 1." +
                                 std::to_string(p % 10) + "\r\nMIDlet-Vendor: Example Apps\r\n";
        for (std::size_t m = 0; m < modules; ++m) {
            const std::string file = std::string(name) + (m == 0 ? "" : "-" + std::to_string(m)) + ".cod";
            const bool full = elsewhere && m % 2 == 1;
            const std::string address =
                full ? std::string("http://") + kSecondHost + "/files/" + file : site + "/ota/" + file;
            const std::string body = ModuleBody(random);
            const std::string key = m == 0 ? "" : "-" + std::to_string(m);
            descriptor += "RIM-COD-URL" + key + ": " + (full ? address : file) + "\r\nRIM-COD-Size" + key + ": " +
                          std::to_string(body.size()) + "\r\nRIM-COD-SHA1" + key + ": " + bench::HexSha1(body) + "\r\n";
            sums << bench::HexSha1(body) << "  " << name << '/' << file << '\n';
            // Half at the descriptor's stamp, half seconds to minutes after it, as a crawl reaches them.
            const std::uint64_t later = random.Between(0, 1) == 0 ? 0 : random.Between(1, 240);
            capture(address, Stamp(at + later), body, "application/octet-stream");
        }
        sums << bench::HexSha1(descriptor) << "  " << name << '/' << name << ".jad\n";
        capture(descriptorAddress, stamp, descriptor, kDescriptorType);
        if (p % 3 == 0) {
            capture(site + "/ota/" + name + ".html", Stamp(at - 30),
                    std::string("<html><head><title>") + name + "</title></head><body><a href=\"" + name +
                        ".jad\">Install</a></body></html>",
                    "text/html");
        }
        if (p % 5 == 0) capture(site + "/img/" + name + ".png", Stamp(at - 29), Bytes(random, 3000), "image/png");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int packages = argc > 2 ? std::atoi(argv[2]) : 100;
    if (argc < 2 || argc > 3 || packages < 1 || packages > 300) {
        std::fprintf(stderr, "usage: web_archive_server LIST_FOLDER [PACKAGES (1..300)]\n");
        return 2;
    }
    // Block the stop signals before the archive starts its threads, so that they all inherit the
    // mask and the signals arrive only through the signalfd polled below.
    const int signalFd = bench::StopSignalFd();
    if (signalFd < 0) {
        std::perror("web_archive_server: signalfd");
        return 1;
    }

    testsupport::WebArchive archive;
    Ledger ledger;
    {
        const std::string folder = argv[1];
        std::ofstream sums(folder + "/expected.sha1"), host(folder + "/host");
        Fill(archive, ledger, packages, sums);
        host << kHost << '\n';
        sums.flush();
        host.flush();
        if (!sums.good() || !host.good()) {
            std::fprintf(stderr, "web_archive_server: cannot write the lists into %s\n", argv[1]);
            return 1;
        }
    }
    const std::string prefix = archive.prefix();  // "http://127.0.0.1:<port>/web/"
    std::printf("%s\n", prefix.substr(17, prefix.find('/', 17) - 17).c_str());
    std::fflush(stdout);

    bench::ServeCommands(signalFd, [&](const std::string& line) {
        if (line == "counters") {
            std::printf("%s\n", ledger.counters(archive).c_str());
        } else if (line.rfind("public-port ", 0) == 0 && std::atoi(line.c_str() + 12) > 0 &&
                   std::atoi(line.c_str() + 12) < 65536) {
            archive.setPublicPort(static_cast<std::uint16_t>(std::atoi(line.c_str() + 12)));
            std::printf("ok\n");
        } else {
            std::printf("unknown command: %s\n", line.c_str());
        }
        std::fflush(stdout);
    });
    return 0;  // the archive's destructor closes every connection and joins its threads
}

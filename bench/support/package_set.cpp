/*
 * Builds a synthetic archive of application packages, each a text descriptor followed by its
 * binary modules, ready to be served with validators. GenerateArchive first picks which packages
 * are large, then has AddPackage build them one by one, bodies before the descriptor that quotes
 * their sizes and digests. A single Random, started from the caller's seed, is passed through
 * every step, so adding, dropping or moving a draw changes what is generated after it.
 */
#include "support/package_set.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "retrieval/sha1.h"
#include "support/random.h"

namespace bench {
namespace {


constexpr const char* kWords[] = {"Weather", "Chess", "Mail", "Metro", "Pocket", "Radio", "Notes", "Trail",
                                  "Budget", "Photo", "Tasks", "Scan", "Golf", "Piano", "Atlas", "Sudoku"};
constexpr const char* kSuffixes[] = {"Pro", "Lite", "Go", "Mobile", "Plus", "Deluxe", "Free", "Suite"};

// Most applications are one module or a handful; some are a dozen.
std::size_t SmallModuleCount(Random& random) {
    // Between includes both ends, so the shares are 30% one module, 25% two or three, 25% four to
    // seven and 20% eight to thirteen.
    const std::uint64_t pick = random.Between(0, 99);
    if (pick < 30) return 1;
    if (pick < 55) return random.Between(2, 3);
    if (pick < 80) return random.Between(4, 7);
    return random.Between(8, 13);
}

// Random bytes behind a fixed four-byte start. A size draw of 0.5 gives 2048 * 10 = 20480 bytes,
// so about half the modules are smaller than 20 KiB.
std::string ModuleBody(Random& random) {
    // 2 KiB to 200 KiB, even on a log scale.
    const auto size = static_cast<std::size_t>(2048.0 * std::pow(100.0, random.Unit()));
    std::string body(size, '\0');
    // Each draw fills eight bytes, lowest first. The inner bound cuts the last word short: at size
    // 2050 the final pass starts at 2048 and writes two bytes.
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t word = random.Next();
        for (std::size_t j = 0; j < 8 && i + j < size; ++j) body[i + j] = static_cast<char>(word >> (8 * j));
    }
    const char magic[] = {'\xDE', '\xC0', '\xFF', '\xFF'};
    std::copy(magic, magic + 4, body.begin());
    return body;
}

// The format must stay the one the server's own HttpDate parses, since it compares Last-Modified
// with If-Modified-Since as seconds.
std::string HttpDate(long long seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    ::gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// The digest as the descriptor writes it: hex pairs, one space apart as most tools wrote them, or
// run together.
std::string DescriptorDigest(const std::string& hex, bool spaced) {
    if (!spaced) return hex;
    std::string text;
    // "da39a3" becomes "da 39 a3"; a full 40-digit digest grows to 59 characters.
    for (std::size_t i = 0; i < hex.size(); i += 2) text += (i ? " " : "") + hex.substr(i, 2);
    return text;
}

ServedFile Served(std::string body, const char* type, Random& random) {
    ServedFile file;
    file.contentType = type;
    // Hashed before the body is moved away below. The quotes are part of the tag, as ServedFile
    // expects.
    file.etag = "\"" + HexSha1(body).substr(0, 16) + "\"";
    // Some time in 2008 to 2012, when these packages were published.
    file.lastModified = HttpDate(static_cast<long long>(random.Between(1199145600, 1356998399)));
    file.body = std::move(body);
    return file;
}

std::string DescriptorHead(const std::string& name, std::uint64_t total, Random& random) {
    char version[32];
    std::snprintf(version, sizeof version, "%u.%u.%u", static_cast<unsigned>(random.Between(1, 5)),
                  static_cast<unsigned>(random.Between(0, 9)), static_cast<unsigned>(random.Between(0, 30)));
    std::string jad;
    const auto line = [&jad](const std::string& key, const std::string& value) { jad += key + ": " + value + "\r\n"; };
    line("Manifest-Version", "1.0");
    line("MIDlet-Name", name);
    line("MIDlet-Version", version);
    line("MIDlet-Vendor", std::string(kWords[random.Between(0, std::size(kWords) - 1)]) + " Software Inc.");
    line("MIDlet-Description", "The " + name + " application");
    line("MIDlet-Jar-URL", name + ".jar");
    // Integer division comes first: a total of 12345 gives 1234 * 9 = 11106.
    line("MIDlet-Jar-Size", std::to_string(total / 10 * 9));
    line("MIDlet-1", name + ",img/icon.png,");
    line("MicroEdition-Configuration", "CLDC-1.1");
    line("MicroEdition-Profile", "MIDP-2.0");
    line("RIM-COD-Module-Name", name);
    line("RIM-COD-Module-Dependencies", "net_rim_cldc,net_rim_os");
    line("RIM-COD-Creation-Time", std::to_string(random.Between(1199145600, 1356998399)));
    return jad;
}

// Appends the descriptor at firstFile and the modules right after it, so module i is at firstFile
// + 1 + i.
void AddPackage(Archive& archive, const std::string& name, std::size_t modules, Random& random) {
    ArchivePackage package;
    package.name = name;
    package.firstFile = archive.files.size();
    package.moduleCount = modules;
    package.digests = random.Between(0, 4) != 0;  // four in five
    // Drawn even when the package has no digests, so that choice does not shift the later draws.
    const bool spaced = random.Between(0, 3) != 0;

    std::vector<std::string> bodies, files;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < modules; ++i) {
        bodies.push_back(ModuleBody(random));
        // The first module carries no number: name.cod, name-1.cod, name-2.cod. The descriptor
        // keys below follow the same pattern.
        files.push_back(i == 0 ? name + ".cod" : name + "-" + std::to_string(i) + ".cod");
        total += bodies.back().size();
    }
    std::string jad = DescriptorHead(name, total, random);
    for (std::size_t i = 0; i < modules; ++i) {
        const std::string suffix = i == 0 ? "" : "-" + std::to_string(i);
        jad += "RIM-COD-URL" + suffix + ": " + files[i] + "\r\n";
        jad += "RIM-COD-Size" + suffix + ": " + std::to_string(bodies[i].size()) + "\r\n";
        // Sizes and digests must be read here, while the bodies are still whole; the last loop
        // moves them out.
        if (package.digests) jad += "RIM-COD-SHA1" + suffix + ": " + DescriptorDigest(HexSha1(bodies[i]), spaced) + "\r\n";
    }
    archive.files.push_back({"/" + name + "/" + name + ".jad", Served(std::move(jad), "text/vnd.sun.j2me.app-descriptor", random)});
    for (std::size_t i = 0; i < modules; ++i)
        archive.files.push_back({"/" + name + "/" + files[i], Served(std::move(bodies[i]), "application/vnd.rim.cod", random)});
    archive.packages.push_back(std::move(package));
}

}  // namespace

std::string HexSha1(std::string_view bytes) {
    retrieval::Sha1 sha1;
    sha1.Update(bytes.data(), bytes.size());
    std::string hex;
    for (const std::uint8_t byte : sha1.Final()) {
        char pair[3];
        // Two digits even for small bytes, 0x0a as "0a", so the result is always 40 characters.
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

Archive GenerateArchive(int packageCount, int largePackages, std::uint64_t seed) {
    Random random(seed);
    std::set<std::size_t> large;
    // The set ignores repeated indexes, so this draws until enough distinct ones are found. The
    // cap at packageCount lets it end, and with no packages it draws nothing.
    while (static_cast<int>(large.size()) < std::min(largePackages, packageCount))
        large.insert(random.Between(0, static_cast<std::uint64_t>(packageCount - 1)));
    Archive archive;
    for (int i = 0; i < packageCount; ++i) {
        char name[64];
        // The words give only 128 pairs, so pairs can repeat; the index keeps names, and thus
        // request targets, distinct.
        std::snprintf(name, sizeof name, "%s%s%03d", kWords[random.Between(0, std::size(kWords) - 1)],
                      kSuffixes[random.Between(0, std::size(kSuffixes) - 1)], i);
        const auto index = static_cast<std::size_t>(i);
        AddPackage(archive, name, large.count(index) ? random.Between(50, 150) : SmallModuleCount(random), random);
    }
    return archive;
}

}  // namespace bench

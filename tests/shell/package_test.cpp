// What a download run leaves on disk: the whole checked package with its loader file, or the
// application folder exactly as it was, and never a temporary file.
#include <gmock/gmock.h>

#include <QXmlStreamReader>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/files/atomic_file.h"
#include "retrieval/sha1.h"
#include "shell_test_support.h"
#include "support/files.h"
#include "support/http_server.h"

namespace shelltest {
namespace {

using testsupport::HttpServer;
using testsupport::ReadFile;
using testsupport::Reply;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

std::string Cod(std::size_t size, char fill) {
    std::string bytes(size, fill);
    bytes.replace(0, 4, "\xDE\xC0\xFF\xFF");
    return bytes;
}

std::string Sha1Hex(const std::string& bytes) {
    retrieval::Sha1 sha1;
    sha1.Update(bytes.data(), bytes.size());
    std::string hex;
    for (const auto byte : sha1.Final()) {
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x ", byte);
        hex += pair;
    }
    hex.pop_back();
    return hex;
}

// Every file and folder below `root`, by relative path, with the files' bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        entries[name] = entry.is_directory() ? "<folder>" : ReadFile(entry.path());
    }
    return entries;
}

class PackageTest : public WindowFixture {
protected:
    HttpServer server_;
};

// A good package is stored; then a new version fails in each way a run can fail, and every time the
// folder keeps the good package byte for byte, with nothing temporary beside it.
TEST_F(PackageTest, AFailedRunLeavesTheStoredPackageAsItWas) {
    const std::string good = Cod(3000, 'g');
    server_.on("/v1/pack.jad", Reply::ok("MIDlet-Name: Pack\r\nMIDlet-Version: 1.0\r\nRIM-COD-URL: pack.cod\r\n"
                                         "RIM-COD-Size: 3000\r\nRIM-COD-SHA1: " + Sha1Hex(good) + "\r\n"));
    server_.on("/v1/pack.cod", Reply::ok(good));
    Download(server_.url("/v1/pack.jad"));
    ASSERT_FALSE(window_->haserror) << ::testing::PrintToString(Lines());
    const auto stored = Snapshot(programFolder_);
    ASSERT_THAT(stored, ::testing::Contains(::testing::Key("Pack/Pack.alx")));

    const std::string next = Cod(5000, 'n');
    const std::string signature = std::string("\x01\x00\x84\x00", 4) + "RRT" + std::string(1, '\0') + std::string(128, 's');
    const fs::path module = programFolder_ / "Pack" / "pack.cod";
    const struct {
        const char* name;
        std::string body;                      // of pack.cod in the new version
        std::optional<Reply> second;           // pack-1.cod, when the new version has one
        std::string line;                      // the run's last line
        rlim_t fileSizeLimit = RLIM_INFINITY;  // a full disk, as the writer meets it
    } cases[] = {
        {"the second module is missing", next, Reply::withStatus(404, "Not Found"),
         "Could not download " + server_.url("/v2/pack-1.cod") + ": 404 Not Found"},
        {"an HTML page for a module", "<!DOCTYPE html><html>Moved</html>", std::nullopt,
         module.string() + ": not a valid COD module: an HTML page, not a COD module"},
        {"a module cut short", next.substr(0, 4000), std::nullopt,
         module.string() + ": not a valid COD module: expected 5000 bytes, got 4000"},
        {"other bytes than the descriptor's", Cod(5000, 'x'), std::nullopt,
         module.string() + ": not a valid COD module: SHA-1 differs from the descriptor's"},
        {"garbage after the signature", next + signature + "junk", std::nullopt,
         module.string() + ": not a valid COD module: "},
        {"the disk fills up", next, Reply::ok(Cod(200 * 1024, 'b')), "File too large", 64 * 1024},
    };
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string descriptor = "MIDlet-Name: Pack\r\nMIDlet-Version: 2.0\r\nRIM-COD-URL: pack.cod\r\n"
                                 "RIM-COD-Size: 5000\r\nRIM-COD-SHA1: " + Sha1Hex(next) + "\r\n";
        if (c.second) {
            descriptor += "RIM-COD-URL-1: pack-1.cod\r\n";
            server_.on("/v2/pack-1.cod", *c.second);
        }
        server_.on("/v2/pack.jad", Reply::ok(descriptor));
        server_.on("/v2/pack.cod", Reply::ok(c.body));
        launched_.clear();

        rlimit original{};
        ::getrlimit(RLIMIT_FSIZE, &original);
        rlimit limited = original;
        limited.rlim_cur = c.fileSizeLimit;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        Download(server_.url("/v2/pack.jad"));
        ::setrlimit(RLIMIT_FSIZE, &original);

        EXPECT_TRUE(window_->haserror);
        EXPECT_THAT(Lines().back(), ::testing::HasSubstr(c.line));
        EXPECT_EQ(Snapshot(programFolder_), stored);
        EXPECT_THAT(launched_, IsEmpty());
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

// A module whose published file carries code-signing records after the size the descriptor gives
// is whole; the records are kept in the stored file.
TEST_F(PackageTest, SignedModulesAndZipsAreStoredWhole) {
    const std::string main = Cod(2000, 'm');
    const std::string signedMain = main + std::string("\x01\x00\x84\x00", 4) + "RRT" + std::string(1, '\0') +
                                   std::string(128, 's');
    const std::string zip = std::string("PK\x03\x04", 4) + std::string(100, 'z');
    server_.on("/s.jad", Reply::ok("MIDlet-Name: Signed\nRIM-COD-URL: s.cod\nRIM-COD-Size: 2000\nRIM-COD-SHA1: " +
                                   Sha1Hex(main) + "\nRIM-COD-URL-1: s-1.cod\nRIM-COD-Size-1: 104\n"));
    server_.on("/s.cod", Reply::ok(signedMain));
    server_.on("/s-1.cod", Reply::ok(zip));
    Download(server_.url("/s.jad"));
    EXPECT_FALSE(window_->haserror) << ::testing::PrintToString(Lines());
    EXPECT_EQ(ReadFile(programFolder_ / "Signed" / "s.cod"), signedMain);
    EXPECT_EQ(ReadFile(programFolder_ / "Signed" / "s-1.cod"), zip);
}

// A killed run leaves temporary files and folders; the next run in that folder removes them, but
// not the file of a writer that is still at work, nor anything else.
TEST_F(PackageTest, ARunRemovesWhatAKilledRunLeft) {
    pid_t gone = 4194303;
    while (::kill(gone, 0) == 0 || errno != ESRCH) --gone;
    const std::string dead = ".ota-" + std::to_string(gone) + "-";
    platform::AtomicFile writer;
    std::string error;
    ASSERT_TRUE(writer.Open((programFolder_ / "Other.jad").string(), error)) << error;
    ASSERT_EQ(Snapshot(programFolder_).size(), 1u);
    const std::string alive = Snapshot(programFolder_).begin()->first;
    fs::create_directories(programFolder_ / "Pack");
    std::ofstream(programFolder_ / (dead + "0123456789ab.part")) << "half a module";
    fs::create_directories(programFolder_ / (dead + "0123456789ab.stage") / ".replaced");
    std::ofstream(programFolder_ / (dead + "0123456789ab.stage") / "pack.cod") << "staged";
    std::ofstream(programFolder_ / "Pack" / (dead + "ba9876543210.part")) << "half a descriptor";
    std::ofstream(programFolder_ / "Pack" / ".ota-notes") << "the user's own";

    server_.on("/p.jad", Reply::ok("MIDlet-Name: Pack\nRIM-COD-URL: pack.cod\n"));
    server_.on("/pack.cod", Reply::ok(Cod(10, 'p')));
    Download(server_.url("/p.jad"));
    ASSERT_FALSE(window_->haserror) << ::testing::PrintToString(Lines());

    std::vector<std::string> left;
    for (const auto& [name, bytes] : Snapshot(programFolder_)) left.push_back(name);
    EXPECT_THAT(left, ElementsAre(alive, "Pack", "Pack/.ota-notes", "Pack/Pack.alx", "Pack/Pack.jad", "Pack/pack.cod"));
}

// The loader file names the application as the descriptor does and lists the stored modules in
// list order; it is well-formed XML whatever the descriptor holds.
TEST_F(PackageTest, TheLoaderFileDescribesThePackage) {
    const std::string descriptor =
        "MIDlet-Name: Salt & <Pepper> \"Caf\xC3\xA9\"\r\n"
        "MIDlet-Description: It's \x93quoted\x94 & more\r\n"
        "MIDlet-Version: 1.2.3\r\n"
        "MIDlet-Vendor: Vendor <b>\r\n"
        "MIDlet-Copyright: (c) 2009 'Us'\r\n"
        "RIM-COD-Module-Name: SaltPepper\r\n"
        "RIM-COD-URL: main.cod\r\n"
        "RIM-COD-URL-2: main-2.cod\r\n"
        "RIM-COD-URL-1: main-1.cod\r\n";
    server_.on("/sp.jad", Reply::ok(descriptor));
    for (const char* name : {"/main.cod", "/main-1.cod", "/main-2.cod"}) server_.on(name, Reply::ok(Cod(8, 'c')));
    Download(server_.url("/sp.jad"));
    ASSERT_FALSE(window_->haserror) << ::testing::PrintToString(Lines());

    const fs::path folder = programFolder_ / "Salt & <Pepper> \"Caf\xC3\xA9\"";
    const std::string alx = ReadFile(folder / "Salt & <Pepper> \"Caf\xC3\xA9\".alx");
    QXmlStreamReader xml(QByteArray::fromStdString(alx));
    std::map<std::string, std::string> fields;
    std::vector<std::string> path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            path.push_back(xml.name().toString().toStdString());
            for (const auto& attribute : xml.attributes()) {
                fields[path.back() + "@" + attribute.name().toString().toStdString()] =
                    attribute.value().toString().toStdString();
            }
        } else if (xml.isEndElement()) {
            path.pop_back();
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            fields[path.back()] += xml.text().toString().trimmed().toStdString();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString() << "\n" << alx;
    EXPECT_EQ(fields["loader@version"], "1.0");
    EXPECT_EQ(fields["application@id"], "SaltPepper");
    EXPECT_EQ(fields["name"], "Salt & <Pepper> \"Caf\u00e9\"");
    EXPECT_EQ(fields["description"], "It's \u201cquoted\u201d & more");
    EXPECT_EQ(fields["version"], "1.2.3");
    EXPECT_EQ(fields["vendor"], "Vendor <b>");
    EXPECT_EQ(fields["copyright"], "(c) 2009 'Us'");
    EXPECT_EQ(fields["fileset@Java"], "1.0");
    QStringList files = QString::fromStdString(alx).section("<files>", 1).section("</files>", 0, 0).split('\n');
    for (QString& file : files) file = file.trimmed();
    files.removeAll(QString());
    EXPECT_EQ(files, QStringList({"main.cod", "main-1.cod", "main-2.cod"}));
}

}  // namespace
}  // namespace shelltest

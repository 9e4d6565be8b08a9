// The batch mode with packages that live on only in a web archive, against the loopback stand-in
// archive, on both systems: replay addresses as given, modules by full address on servers long
// gone, the capture that verifies chosen, original addresses through --archive, and --find.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

#include "cli/batch.h"
#include "support/package_files.h"
#include "support/temp_folder.h"
#include "support/web_archive.h"

namespace shelltest {
namespace {

using testsupport::Cod;
using testsupport::Sha1Hex;
using testsupport::Utf8;
using testsupport::WebArchive;
namespace fs = std::filesystem;

struct BatchResult {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadBack(std::FILE* file) {
    std::string text = testsupport::StreamText(file);
    std::fclose(file);
    return text;
}

BatchResult RunBatch(const shell::BatchOptions& options) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    BatchResult result;
    platform::StopRequest stop;
    result.status = shell::RunBatch(options, {out, err, false}, stop);
    result.out = ReadBack(out);
    result.err = ReadBack(err);
    return result;
}

constexpr const char* kDescriptorStamp = "20110304123456";
constexpr const char* kJad = "http://apps.example.com/ota/Theme.jad";

// A theme whose descriptor names one module beside it and one by full address on another server.
struct Theme {
    std::string main = Cod(700, 'm');
    std::string extra = Cod(400, 'x');

    std::string Descriptor() const {
        return "MIDlet-Name: Theme\r\nMIDlet-Version: 1.2\r\n"
               "RIM-COD-URL: Theme.cod\r\nRIM-COD-Size: " + std::to_string(main.size()) + "\r\n"
               "RIM-COD-SHA1: " + Sha1Hex(main) + "\r\n"
               "RIM-COD-URL-1: http://cdn.example.net/files/Theme-1.cod\r\nRIM-COD-Size-1: " +
               std::to_string(extra.size()) + "\r\nRIM-COD-SHA1-1: " + Sha1Hex(extra) + "\r\n";
    }
};

class ArchiveBatchTest : public ::testing::Test {
protected:
    shell::BatchOptions Options(std::vector<std::string> urls) const {
        shell::BatchOptions options;
        options.urls = std::move(urls);
        options.folder = Utf8(temp_.path());
        return options;
    }

    WebArchive archive_;
    testsupport::TempFolder temp_;
};

TEST_F(ArchiveBatchTest, AReplayAddressIsStoredFromCapturesThroughTheArchive) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, {200, "text/html", theme.Descriptor(), {}, {}});
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", theme.main);
    archive_.capture("http://cdn.example.net/files/Theme-1.cod", "20110301000000", theme.extra);
    const BatchResult result = RunBatch(Options({archive_.prefix() + "2011/" + kJad}));
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path app = temp_.path() / "Theme";
    EXPECT_EQ(testsupport::ReadFile(app / "Theme.jad"), theme.Descriptor());
    EXPECT_EQ(testsupport::ReadFile(app / "Theme.cod"), theme.main);
    EXPECT_EQ(testsupport::ReadFile(app / "Theme-1.cod"), theme.extra);
    for (const auto& request : archive_.requests()) {
        SCOPED_TRACE(request.target);
        EXPECT_NE(request.target.find("id_/http://"), std::string::npos);
    }
    EXPECT_THAT(result.err, ::testing::HasSubstr("from the web archive, captured 2011-03-04 12:34"));
}

TEST_F(ArchiveBatchTest, TheNearestCaptureOfAnotherBuildGivesWayToOneThatVerifies) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", Cod(700, 'o'));
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110201000000", Cod(700, 'p'));
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110401000000", theme.main);
    archive_.capture("http://cdn.example.net/files/Theme-1.cod", "20110301000000", theme.extra);
    const BatchResult result = RunBatch(Options({archive_.prefix() + kDescriptorStamp + "/" + kJad}));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme" / "Theme.cod"), theme.main);
}

TEST_F(ArchiveBatchTest, FindStoresEachDescriptorTheIndexNames) {
    const Theme theme;
    archive_.capture(kJad, kDescriptorStamp, theme.Descriptor(), "text/vnd.sun.j2me.app-descriptor");
    archive_.capture("http://apps.example.com/ota/Theme.cod", "20110304123500", theme.main);
    archive_.capture("http://cdn.example.net/files/Theme-1.cod", "20110301000000", theme.extra);
    archive_.capture("http://apps.example.com/index.html", "20110304123456", "<html></html>", "text/html");
    shell::BatchOptions options = Options({});
    options.archive = archive_.prefix();
    options.find = "apps.example.com";
    const BatchResult result = RunBatch(options);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testsupport::ReadFile(temp_.path() / "Theme" / "Theme.cod"), theme.main);
}

}  // namespace
}  // namespace shelltest

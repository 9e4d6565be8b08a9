// Download runs end to end on Windows: real input to the window's controls, the WinINet downloader
// against the loopback server, and the files written through the wide-character file calls.
#include <gmock/gmock.h>

#include <algorithm>

#include "support/files.h"
#include "window_fixture.h"

namespace shelltest {
namespace {

using testsupport::Reply;
using testsupport::ReadFile;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

std::string Cod(const std::string& payload) { return "\xDE\xC0\xFF\xFF" + payload; }

std::string Pattern(std::size_t size, char seed) {
    std::string bytes(size - 4, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed + i * 31);
    return Cod(bytes);
}

// The names in a folder as UTF-8, sorted; read through the wide-character calls.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

const char* const kDescriptor =
    "MIDlet-Name: Pocket Weather\r\n"
    "MIDlet-Description: Forecasts & radar\r\n"
    "RIM-COD-URL-1: weather-2.cod\r\n"
    "RIM-COD-URL: weather.cod\r\n";

using DownloadTest = WindowFixture;

TEST_F(DownloadTest, TypedAddressAndClickStoreThePackageAndHandTheFolderToTheShell) {
    const std::string main = Pattern(1536, 'm');
    const std::string second = Pattern(2560, 's');
    server_.on("/apps/weather.jad", Reply::ok(kDescriptor));
    server_.on("/apps/weather.cod", Reply::ok(main));
    server_.on("/apps/weather-2.cod", Reply::ok(second));

    Download(server_.url("/apps/weather.jad"));

    const std::string folder = Utf8(programFolder_) + "/Pocket Weather";
    EXPECT_EQ(window_->name.Text(), "Pocket Weather");
    EXPECT_EQ(window_->description.Text(), "Forecasts & radar");
    EXPECT_THAT(Lines(), ElementsAre("weather.cod", "weather-2.cod", "2 KB " + folder + "/weather.cod",
                                     "2 KB " + folder + "/weather-2.cod", "0 KB " + folder + "/Pocket Weather.alx"));
    EXPECT_EQ(ReadFile(programFolder_ / "Pocket Weather" / "weather.cod"), main);
    EXPECT_EQ(ReadFile(programFolder_ / "Pocket Weather" / "weather-2.cod"), second);
    EXPECT_EQ(ReadFile(programFolder_ / "Pocket Weather" / "Pocket Weather.jad"), kDescriptor);
    EXPECT_THAT(FolderEntries(programFolder_ / "Pocket Weather"),
                ElementsAre("Pocket Weather.alx", "Pocket Weather.jad", "weather-2.cod", "weather.cod"));
    EXPECT_THAT(FolderEntries(programFolder_), ElementsAre("Pocket Weather"));  // nothing temporary left
    EXPECT_THAT(launched_, ElementsAre(folder));
    EXPECT_FALSE(window_->HasError());
    EXPECT_EQ(window_->progress.Position(), 0);
}

TEST_F(DownloadTest, EnterInTheAddressBoxDownloadsAsTheClickDoes) {
    server_.on("/a.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\n"));
    server_.on("/app.cod", Reply::ok(Cod("module")));
    Type(server_.url("/a.jad"));
    PostMessageW(Hwnd(window_->theurl), WM_KEYDOWN, VK_RETURN, 1);
    ASSERT_TRUE(WaitUntil([&] { return server_.requests().size() == 2 && window_->Idle(); }));
    EXPECT_EQ(ReadFile(programFolder_ / "App" / "app.cod"), Cod("module"));
}

// A name that is not UTF-8 is read as Windows-1252, on screen and in the file system alike.
TEST_F(DownloadTest, ANameInTheOldCodePageNamesTheFolderAsTheWindowShowsIt) {
    server_.on("/w.jad", Reply::ok("MIDlet-Name: Caf\xE9\nMIDlet-Description: \xE2\x82\xAC 5\nRIM-COD-URL: caf\xE9.cod\n"));
    server_.on("/caf%e9.cod", Reply::ok(Cod("module")));
    server_.on("/caf%E9.cod", Reply::ok(Cod("module")));
    Download(server_.url("/w.jad"));

    EXPECT_EQ(window_->name.Text(), "Caf\u00e9");
    EXPECT_EQ(window_->description.Text(), "\u20ac 5");
    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    const fs::path folder = programFolder_ / L"Caf\u00e9";
    EXPECT_EQ(ReadFile(folder / L"caf\u00e9.cod"), Cod("module"));
    EXPECT_THAT(FolderEntries(folder), ElementsAre("Caf\u00e9.alx", "Caf\u00e9.jad", "caf\u00e9.cod"));
    // The program keeps the name's bytes; only the file calls read them as the window does.
    EXPECT_THAT(launched_, ElementsAre(Utf8(programFolder_) + "/Caf\xE9"));
}

TEST_F(DownloadTest, ARefusedDescriptorShowsItsStatusAndWritesNothing) {
    server_.on("/gone.jad", Reply::withStatus(404, "Not Found", "<html><body>Not Found</body></html>"));
    Download(server_.url("/gone.jad"));
    EXPECT_THAT(Lines(), ElementsAre("Could not download " + server_.url("/gone.jad") + ": 404 Not Found"));
    EXPECT_TRUE(window_->HasError());
    EXPECT_THAT(FolderEntries(programFolder_), IsEmpty());
    EXPECT_THAT(launched_, IsEmpty());
}

// A module that fails leaves the earlier package exactly as it was, with nothing temporary beside it.
TEST_F(DownloadTest, AFailedModuleLeavesTheEarlierPackageAsItWas) {
    server_.on("/x.jad", Reply::ok("MIDlet-Name: X\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: b.cod\n"));
    server_.on("/a.cod", Reply::ok(Cod("first a")));
    server_.on("/b.cod", Reply::ok(Cod("first b")));
    Download(server_.url("/x.jad"));
    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());

    const struct {
        const char* what;
        Reply reply;
    } failures[] = {
        {"missing", Reply::withStatus(404, "Not Found", "<html>missing</html>")},
        {"an HTML page", Reply::ok("<html>not a module</html>")},
        {"cut short", [] {
             Reply r = Reply::ok(Cod(std::string(4000, 'b')));
             r.fault = Reply::Fault::CloseMidBody;
             r.cutAfter = 100;
             return r;
         }()},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.what);
        server_.on("/a.cod", Reply::ok(Cod("second a")));
        server_.on("/b.cod", failure.reply);
        launched_.clear();
        Download(server_.url("/x.jad"));
        EXPECT_TRUE(window_->HasError());
        EXPECT_THAT(Lines().back(), HasSubstr("b.cod"));
        EXPECT_EQ(ReadFile(programFolder_ / "X" / "a.cod"), Cod("first a"));
        EXPECT_EQ(ReadFile(programFolder_ / "X" / "b.cod"), Cod("first b"));
        EXPECT_THAT(FolderEntries(programFolder_), ElementsAre("X"));
        EXPECT_THAT(FolderEntries(programFolder_ / "X"), ElementsAre("X.alx", "X.jad", "a.cod", "b.cod"));
        EXPECT_THAT(launched_, IsEmpty());
    }
}

// Without a folder set for it, the program stores beside its own executable.
TEST(DownloadBesideTheProgram, FilesLandBesideTheExe) {
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    const fs::path exeFolder = fs::path(exe).parent_path();
    const std::string name = "Beside " + std::to_string(GetCurrentProcessId());
    platform::SetProgramFolder({});  // back to the executable's own folder
    EXPECT_EQ(platform::ProgramFolder(), Utf8(exeFolder) + "/");

    testsupport::HttpServer server;
    server.on("/b.jad", Reply::ok("MIDlet-Name: " + name + "\nRIM-COD-URL: b.cod\n"));
    server.on("/b.cod", Reply::ok(Cod("beside")));
    std::vector<std::string> launched;
    platform::SetLauncher([&](const std::string& target) { launched.push_back(target); });
    {
        shell::Tfrmmain window(*application);
        window.Show();
        window.theurl.SetText(server.url("/b.jad"));
        PostMessageW(platform::ui::detail::HwndOf(window.btngrab), BM_CLICK, 0, 0);
        EXPECT_TRUE(WaitUntil([&] { return server.requests().size() == 2 && window.Idle(); }));
    }
    platform::SetLauncher({});
    EXPECT_EQ(ReadFile(exeFolder / name / "b.cod"), Cod("beside"));
    EXPECT_THAT(launched, ElementsAre(Utf8(exeFolder) + "/" + name));
    std::error_code ignored;
    fs::remove_all(exeFolder / name, ignored);
}

}  // namespace
}  // namespace shelltest

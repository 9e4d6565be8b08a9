// Download runs end to end: the window against the loopback server, with a temporary program folder.
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>

#include "platform/files/folder_lock.h"
#include "support/succeeded.h"
#include "platform/text/decode.h"
#include "platform/ui/screen_cursor.h"
#include "system.h"
#include "window_fixture.h"

namespace shelltest {
namespace {

using testsupport::HttpServer;


// A module of `size` bytes in all.
std::string Pattern(std::size_t size, char seed) {
    std::string bytes(size - 4, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(seed + i * 31);
    return Cod(bytes);
}

std::vector<std::string> Targets(const HttpServer& server) {
    std::vector<std::string> targets;
    for (const auto& request : server.requests()) targets.push_back(request.target);
    return targets;
}

// The names in a folder as the program writes them, sorted.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

using RunTest = WindowFixture;

// Where a file the descriptor names by `bytes` lies on either system: under the name the window
// shows (UTF-8, or Windows-1252 where the bytes are not UTF-8).
fs::path OnDisk(const std::string& bytes) { return FromUtf8(platform::DecodeToUtf8(bytes)); }

const char* const kDescriptor =
    "MIDlet-Name: Pocket Weather\r\n"
    "MIDlet-Description: Forecasts & radar\r\n"
    "RIM-COD-URL-1: weather-2.cod\r\n"
    "RIM-COD-URL: weather.cod\r\n";

TEST_F(RunTest, StoresAValidDescriptorAndEveryModule) {
    const std::string main = Pattern(1536, 'm');   // 1.5 KB: a half rounds to the even 2
    const std::string second = Pattern(2560, 's');  // 2.5 KB: a half rounds to the even 2
    server_.on("/apps/weather.jad", Reply::ok(kDescriptor));
    server_.on("/apps/weather.cod", Reply::ok(main));
    server_.on("/apps/weather-2.cod", Reply::ok(second));

    Download(server_.url("/apps/weather.jad"));

    const fs::path folder = programFolder_ / "Pocket Weather";
    EXPECT_EQ(window_->name.Text(), "Pocket Weather");
    EXPECT_EQ(window_->description.Text(), "Forecasts & radar");
    // The descriptor (91 bytes), both modules and the loader file make 4 KB.
    EXPECT_THAT(Lines(), ElementsAre("weather.cod", "weather-2.cod", "2 KB " + Shown("Pocket Weather/weather.cod"),
                                     "2 KB " + Shown("Pocket Weather/weather-2.cod"),
                                     "0 KB " + Shown("Pocket Weather/Pocket Weather.alx"),
                                     "Stored 4 files, 4 KB, in " + Shown("Pocket Weather")));
    EXPECT_THAT(Targets(server_), ElementsAre("/apps/weather.jad", "/apps/weather.cod", "/apps/weather-2.cod"));
    EXPECT_EQ(ReadFile(folder / "weather.cod"), main);
    EXPECT_EQ(ReadFile(folder / "weather-2.cod"), second);
    EXPECT_EQ(ReadFile(folder / "Pocket Weather.jad"), kDescriptor);
    EXPECT_THAT(FolderEntries(folder),
                ElementsAre("Pocket Weather.alx", "Pocket Weather.jad", "weather-2.cod", "weather.cod"));
    EXPECT_THAT(FolderEntries(programFolder_), ElementsAre("Pocket Weather"));  // nothing temporary left
    EXPECT_THAT(launched_, ElementsAre(Utf8(programFolder_ / "Pocket Weather")));
    EXPECT_FALSE(window_->HasError());
    EXPECT_FALSE(platform::ui::ScreenCursor::IsBusy());
    EXPECT_EQ(window_->progress.Position(), 0);
}

TEST_F(RunTest, ExistingFolderIsReusedAndItsFilesReplaced) {
    const fs::path folder = programFolder_ / "App";
    fs::create_directories(folder);
    std::ofstream(folder / "app.cod") << "an older and longer module";
    std::ofstream(folder / "App.jad") << "old descriptor";
    std::ofstream(folder / "notes.txt") << "kept";
    server_.on("/App.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\n"));
    server_.on("/app.cod", Reply::ok(Cod("new")));
    Download(server_.url("/App.jad"));

    EXPECT_FALSE(window_->HasError());
    EXPECT_EQ(ReadFile(folder / "app.cod"), Cod("new"));
    EXPECT_EQ(ReadFile(folder / "App.jad"), "MIDlet-Name: App\r\nRIM-COD-URL: app.cod\r\n");
    EXPECT_EQ(ReadFile(folder / "notes.txt"), "kept");
}

TEST_F(RunTest, FilesComeFromTheDescriptorsOwnServerAndPort) {
    server_.on("/deep/path/app.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\n"));
    server_.on("/deep/path/app.cod", Reply::ok(Cod("module")));
    // The descriptor's credentials go with the modules from its own server.
    const std::string url = "http://user:pw@127.0.0.1:" + std::to_string(server_.port()) + "/deep/path/app.jad";
    Download(url);
    EXPECT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    ASSERT_EQ(server_.requests().size(), 2u);
    EXPECT_EQ(server_.requests()[1].target, "/deep/path/app.cod");
    EXPECT_EQ(server_.requests()[1].header("Authorization"), "Basic dXNlcjpwdw==");
}

// A name or entry that is not one plain path component, that Windows cannot hold or that this
// program uses itself, or two files of the package that would share a name, stop the run before
// anything is written or fetched. The window says which name and why below its general line.
TEST_F(RunTest, UnsafeNamesStopTheRunBeforeAnythingIsWritten) {
    const struct {
        const char* name;
        const char* descriptor;
        const char* reason;
    } cases[] = {
        {"no name", "RIM-COD-URL: a.cod\n", "Cannot store \"\": the name is empty"},
        {"empty name", "MIDlet-Name: \t \nRIM-COD-URL: a.cod\n", "Cannot store \"\": the name is empty"},
        {"dot name", "MIDlet-Name: .\nRIM-COD-URL: a.cod\n", "Cannot store \".\": the name is not a single file name"},
        {"traversal name", "MIDlet-Name: ..\nRIM-COD-URL: a.cod\n", "Cannot store \"..\": the name is not a single file name"},
        {"duplicate entries", "MIDlet-Name: A\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: a.cod\n",
         "Cannot store \"a.cod\": the package has another file of that name, \"a.cod\""},
        {"entries that differ in case only", "MIDlet-Name: A\nRIM-COD-URL: \xC3\x89.cod\nRIM-COD-URL-1: \xE9.COD\n",
         "Cannot store \"\xC3\xA9.COD\": the package has another file of that name, \"\xC3\x89.cod\""},
        {"a module named like the descriptor", "MIDlet-Name: App\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: App.jad\n",
         "Cannot store \"App.jad\": the package has another file of that name, \"App.jad\""},
        {"name with a slash", "MIDlet-Name: ../../etc\nRIM-COD-URL: a.cod\n",
         "Cannot store \"../../etc\": the name is not a single file name"},
        {"full address without a file name", "MIDlet-Name: A\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: http://127.0.0.1:1/dir/\n",
         "Cannot store \"\": the name is empty"},
        {"entry with a scheme that is not fetched", "MIDlet-Name: A\nRIM-COD-URL: file:///etc/passwd\n",
         "Cannot store \"file:///etc/passwd\": the name is not a single file name"},
        {"empty sibling", "MIDlet-Name: A\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: \n", "Cannot store \"\": the name is empty"},
        {"dot-dot sibling", "MIDlet-Name: A\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: ..\n",
         "Cannot store \"..\": the name is not a single file name"},
        {"backslash entry", "MIDlet-Name: A\nRIM-COD-URL: ..\\a.cod\n",
         "Cannot store \"..\\a.cod\": the name is not a single file name"},
        {"a staging folder's name", "MIDlet-Name: .ota-999999-0123456789ab.stage\nRIM-COD-URL: a.cod\n",
         "Cannot store \".ota-999999-0123456789ab.stage\": names that begin with .ota- belong to this program's temporary files"},
        {"the publish's own folder", "MIDlet-Name: A\nRIM-COD-URL: .replaced\n",
         "Cannot store \".replaced\": this program uses that name while it stores a package"},
        {"a device name", "MIDlet-Name: A\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: Aux.cod\n",
         "Cannot store \"Aux.cod\": Windows reserves this name for a device"},
        {"a trailing dot", "MIDlet-Name: A.\nRIM-COD-URL: a.cod\n",
         "Cannot store \"A.\": Windows does not allow a name that ends with a dot or a space"},
        {"a character Windows refuses", "MIDlet-Name: A\nRIM-COD-URL: a?.cod\n",
         "Cannot store \"a?.cod\": Windows does not allow the character ? in a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.on("/bad.jad", Reply::ok(c.descriptor));
        launched_.clear();
        Download(server_.url("/bad.jad"));
        const std::vector<std::string> lines = Lines();
        ASSERT_GE(lines.size(), 3u);
        EXPECT_THAT(std::vector<std::string>(lines.end() - 3, lines.end()),
                    ElementsAre("There has been an error processing the URL", c.reason, "Nothing was stored"));
        EXPECT_TRUE(window_->HasError());
        EXPECT_THAT(FolderEntries(programFolder_), IsEmpty());
        EXPECT_THAT(launched_, IsEmpty());
    }
    for (const auto& target : Targets(server_)) EXPECT_EQ(target, "/bad.jad");
}

// A descriptor near the 1 MiB cap that lists the same module tens of thousands of times is read,
// shown and refused before anything is fetched, well inside the wait's deadline.
TEST_F(RunTest, AHugeListOfModulesIsRefusedWithoutFetchingAny) {
    std::string descriptor = "MIDlet-Name: Huge\nRIM-COD-URL: a.cod\n";
    while (descriptor.size() < 1000 * 1000) descriptor += "RIM-COD-URL-1: same.cod\n";
    server_.on("/huge.jad", Reply::ok(descriptor));
    Download(server_.url("/huge.jad"));
    EXPECT_EQ(FailureLine(), "Cannot store \"same.cod\": the package has another file of that name, \"same.cod\"");
    EXPECT_THAT(Targets(server_), ElementsAre("/huge.jad"));
    EXPECT_THAT(FolderEntries(programFolder_), IsEmpty());
}

TEST_F(RunTest, FailedModuleEndsTheRunWithoutOpeningTheFolder) {
    server_.on("/x.jad", Reply::ok("MIDlet-Name: X\nRIM-COD-URL: a.cod\nRIM-COD-URL-1: b.cod\nRIM-COD-URL-2: c.cod\n"));
    server_.on("/a.cod", Reply::ok(Pattern(1024, 'a')));
    server_.on("/b.cod", Reply::withStatus(404, "Not Found", "<html>missing</html>"));
    server_.on("/c.cod", Reply::ok(Cod("c")));
    Download(server_.url("/x.jad"));

    // The size line of the module that arrived stays, and the last line says it was not kept.
    ASSERT_EQ(Lines().size(), 6u);
    EXPECT_EQ(Lines()[3], "1 KB " + Shown("X/a.cod"));
    EXPECT_THAT(Lines()[4], HasSubstr(server_.url("/b.cod")));
    EXPECT_THAT(Lines()[4], HasSubstr("404 Not Found"));
    EXPECT_EQ(Lines()[5], "Nothing was stored");
    EXPECT_TRUE(window_->HasError());
    EXPECT_THAT(FolderEntries(programFolder_), IsEmpty());  // no half package, nothing temporary
    EXPECT_THAT(launched_, IsEmpty());
    EXPECT_THAT(Targets(server_), ElementsAre("/x.jad", "/a.cod", "/b.cod"));

    // Nothing of the failed run reaches the next one.
    server_.on("/y.jad", Reply::ok("This is no descriptor"));
    Download(server_.url("/y.jad"));
    EXPECT_THAT(Lines(), ElementsAre("This is not a valid OTA file"));
    // The run stopped its downloader before it returned: nothing of it can arrive any more.
    ASSERT_FALSE(window_->downloader.Running());
    ASSERT_TRUE(HandleQueuedEvents());
    EXPECT_THAT(Lines(), ElementsAre("This is not a valid OTA file"));
}

TEST_F(RunTest, FolderThatCannotBeCreatedEndsTheRun) {
    std::ofstream(programFolder_ / "App") << "a file where the folder would go";
    server_.on("/a.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: a.cod\n"));
    Download(server_.url("/a.jad"));
    EXPECT_THAT(FailureLine(), HasSubstr(Shown("App")));
    EXPECT_THAT(FailureLine(), HasSubstr("File exists"));
    EXPECT_EQ(Lines().back(), "Nothing was stored");
    EXPECT_TRUE(window_->HasError());
    EXPECT_THAT(Targets(server_), ElementsAre("/a.jad"));
    EXPECT_THAT(launched_, IsEmpty());
}

TEST_F(RunTest, DescriptorFileThatCannotBeWrittenEndsTheRun) {
    fs::create_directories(programFolder_ / "App" / "App.jad");  // a folder where the file would go
    server_.on("/a.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: a.cod\n"));
    Download(server_.url("/a.jad"));
    EXPECT_THAT(FailureLine(), HasSubstr(Shown("App/App.jad")));
    EXPECT_EQ(Lines().back(), KeptLine("App"));
    EXPECT_TRUE(window_->HasError());
    EXPECT_THAT(Targets(server_), ElementsAre("/a.jad"));
    EXPECT_THAT(launched_, IsEmpty());
}

TEST_F(RunTest, InvalidDescriptorShowsWhatItHas) {
    server_.on("/n.jad", Reply::ok("MIDlet-Name: Only A Name\nRIM-COD-URL-1: b.cod\n"));
    Download(server_.url("/n.jad"));
    EXPECT_EQ(window_->name.Text(), "Only A Name");
    EXPECT_THAT(Lines(), ElementsAre("This is not a valid OTA file"));
    EXPECT_TRUE(window_->HasError());
    EXPECT_FALSE(platform::ui::ScreenCursor::IsBusy());
}

// A login or "moved" page where the descriptor should be: the second line says so, when the
// server named what it sent. A page reached through a redirect is named by its own type.
TEST_F(RunTest, AWebPageInsteadOfADescriptorIsNamed) {
    Reply page = Reply::ok("<!DOCTYPE html><html><body>Please log in</body></html>");
    page.headers.emplace_back("Content-Type", "text/html; charset=utf-8");
    server_.on("/login", page);
    server_.on("/app.jad", Reply::redirect("/login"));
    Download(server_.url("/app.jad"));
    EXPECT_THAT(Lines(), ElementsAre("This is not a valid OTA file", "the server sent a web page (text/html)"));
    EXPECT_TRUE(window_->HasError());

    Reply claimed = Reply::ok("no fields at all");
    claimed.headers.emplace_back("Content-Type", "text/vnd.sun.j2me.app-descriptor");
    server_.on("/claimed.jad", claimed);
    Download(server_.url("/claimed.jad"));
    EXPECT_THAT(Lines(), ElementsAre("This is not a valid OTA file"));
}

// Descriptor text stays bytes on the wire and in the program; the window decodes it, as UTF-8
// where it is valid and as Windows-1252 where it is not, and files are stored under the names it
// shows, on both systems alike, as the loader file names them.
TEST_F(RunTest, BytesStayBytesUntilShown) {
    server_.on("/w.jad", Reply::ok("MIDlet-Name: Caf\xE9\nMIDlet-Description: \xE2\x82\xAC 5\nRIM-COD-URL: caf\xE9.cod\n"));
    server_.on("/caf%e9.cod", Reply::ok(Cod("module")));
    server_.on("/caf%E9.cod", Reply::ok(Cod("module")));
    Download(server_.url("/w.jad"));

    EXPECT_EQ(window_->name.Text(), "Caf\u00e9");
    EXPECT_EQ(window_->description.Text(), "\u20ac 5");
    ASSERT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    ASSERT_FALSE(Lines().empty());
    EXPECT_EQ(Lines()[0], "caf\u00e9.cod");
    const fs::path folder = programFolder_ / OnDisk("Caf\xE9");
    EXPECT_EQ(ReadFile(folder / OnDisk("caf\xE9.cod")), Cod("module"));
    EXPECT_THAT(FolderEntries(folder), ElementsAre("Caf\u00e9.alx", "Caf\u00e9.jad", "caf\u00e9.cod"));
    EXPECT_THAT(ReadFile(folder / OnDisk("Caf\xE9.alx")), HasSubstr("        caf\u00e9.cod\n"));
    EXPECT_THAT(launched_, ElementsAre(Utf8(programFolder_) + "/Caf\u00e9"));
}

TEST_F(RunTest, ADescriptorTheServerRefusesShowsItsStatus) {
    server_.on("/gone.jad", Reply::withStatus(404, "Not Found", "<html><body>Not Found</body></html>"));
    server_.on("/page.jad", Reply::ok("<html><body>Moved to our new store</body></html>"));
    Download(server_.url("/gone.jad"));
    EXPECT_THAT(Lines(), ElementsAre("Could not download " + server_.url("/gone.jad") + ": 404 Not Found"));
    EXPECT_TRUE(window_->HasError());
    EXPECT_THAT(FolderEntries(programFolder_), IsEmpty());
    EXPECT_THAT(launched_, IsEmpty());
    Download(server_.url("/page.jad"));
    EXPECT_THAT(Lines(), ElementsAre("This is not a valid OTA file"));
}

// Download links often redirect; the modules lie beside the descriptor the link led to.
TEST_F(RunTest, ARedirectingLinkFetchesTheModulesBesideTheFinalDescriptor) {
    const std::string descriptor = "MIDlet-Name: Theme\r\nRIM-COD-URL: app.cod\r\nRIM-COD-URL-1: app-1.cod\r\n";
    server_.on("/get?id=7", Reply::redirect("/apps/theme/app.jad"));
    server_.on("/apps/theme/app.jad", Reply::ok(descriptor));
    server_.on("/apps/theme/app.cod", Reply::ok(Cod("main")));
    server_.on("/apps/theme/app-1.cod", Reply::ok(Cod("second")));
    Download(server_.url("/get?id=7"));

    const fs::path folder = programFolder_ / "Theme";
    EXPECT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    EXPECT_THAT(Targets(server_), ElementsAre("/get?id=7", "/apps/theme/app.jad", "/apps/theme/app.cod",
                                              "/apps/theme/app-1.cod"));
    EXPECT_THAT(Lines(), ElementsAre("app.cod", "app-1.cod", "0 KB " + Shown("Theme/app.cod"),
                                     "0 KB " + Shown("Theme/app-1.cod"), "0 KB " + Shown("Theme/Theme.alx"),
                                     "Stored 4 files, 0 KB, in " + Shown("Theme")));
    EXPECT_EQ(ReadFile(folder / "Theme.jad"), descriptor);
    EXPECT_EQ(window_->theurl.Text(), server_.url("/get?id=7"));
}

// Real descriptors put spaces or tabs around values, or none after the colon.
TEST_F(RunTest, SpacedAndTightDescriptorValuesNameTheRealFiles) {
    const std::string descriptor = "MIDlet-Name:  VTV\t\r\nRIM-COD-URL:vtv.cod\r\nRIM-COD-URL-1: \tvtv-1.cod  \r\n";
    server_.on("/vtv.jad", Reply::ok(descriptor));
    server_.on("/vtv.cod", Reply::ok(Cod("1")));
    server_.on("/vtv-1.cod", Reply::ok(Cod("2")));
    Download(server_.url("/vtv.jad"));

    EXPECT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    EXPECT_EQ(window_->name.Text(), "VTV");
    EXPECT_THAT(Targets(server_), ElementsAre("/vtv.jad", "/vtv.cod", "/vtv-1.cod"));
    EXPECT_EQ(ReadFile(programFolder_ / "VTV" / "vtv-1.cod"), Cod("2"));
    EXPECT_EQ(ReadFile(programFolder_ / "VTV" / "VTV.jad"), descriptor);  // the lines as they came
}

TEST_F(RunTest, AModuleGivenByItsFullAddressIsFetchedFromThere) {
    const std::string full = server_.url("/cdn/7/x-1.cod?sig=ab");
    server_.on("/apps/x.jad", Reply::ok("MIDlet-Name: X\nRIM-COD-URL: x.cod\nRIM-COD-URL-1: " + full + "\n"));
    server_.on("/apps/x.cod", Reply::ok(Cod("main")));
    server_.on("/cdn/7/x-1.cod?sig=ab", Reply::ok(Cod("sibling")));
    Download(server_.url("/apps/x.jad"));

    const fs::path folder = programFolder_ / "X";
    EXPECT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
    EXPECT_THAT(Lines(), ElementsAre("x.cod", full, "0 KB " + Shown("X/x.cod"), "0 KB " + Shown("X/x-1.cod"),
                                     "0 KB " + Shown("X/X.alx"), "Stored 4 files, 0 KB, in " + Shown("X")));
    EXPECT_EQ(ReadFile(folder / "x-1.cod"), Cod("sibling"));
}

// An installed copy cannot write beside its executable; it stores in the user's download folder.
TEST_F(RunTest, AProgramFolderThatCannotBeWrittenSendsPackagesToTheDownloadFolder) {
    const fs::path downloads = programFolder_ / "Downloads";
    platform::SetFallbackFolder(Utf8(downloads));
    server_.on("/a.jad", Reply::ok("MIDlet-Name: A\nRIM-COD-URL: a.cod\n"));
    server_.on("/a.cod", Reply::ok(Cod("a")));
    for (const UnwritableFolder& folder : UnwritableFolders(programFolder_)) {
        SCOPED_TRACE(folder.name);
        fs::remove_all(downloads);
        platform::SetProgramFolder(Utf8(folder.path));
        Download(server_.url("/a.jad"));
        EXPECT_FALSE(window_->HasError()) << ::testing::PrintToString(Lines());
        EXPECT_EQ(ReadFile(downloads / "A" / "a.cod"), Cod("a"));
        EXPECT_THAT(Lines(), ::testing::Contains("0 KB " + AsShown(downloads / "A" / "a.cod")));
        EXPECT_THAT(launched_, ::testing::Contains(Utf8(downloads / "A")));
    }
    platform::SetFallbackFolder({});
}

TEST_F(RunTest, UnreachableServerShowsTheError) {
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a.jad";
    Download(url);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_THAT(Lines()[0], HasSubstr(url));
    EXPECT_THAT(Lines()[0], RefusedReason());
    EXPECT_TRUE(window_->HasError());
}

// An address box holding the scheme alone, as typed or pasted, is no address: the run ends at once
// saying so, in the same words on every system, and nothing is asked of the network.
TEST_F(RunTest, AnAddressThatNamesNoServerSaysSo) {
    const struct {
        const char* typed;
        const char* shown;
    } cases[] = {
        {"http://", "http://"},
        {"https://", "https://"},
        {" http://\r\n", "http://"},
        {"http:///a.jad", "http:///a.jad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Download(c.typed);
        EXPECT_THAT(Lines(), ElementsAre(std::string("Could not download ") + c.shown + ": the address names no server"));
        EXPECT_TRUE(window_->HasError());
        EXPECT_TRUE(window_->btngrab.Enabled());
    }
}

TEST_F(RunTest, ErrorEventsWithAndWithoutText) {
    window_->thegrabberError(window_->thegrabber, "");
    window_->thegrabberError(window_->downloader, "Disk full");
    EXPECT_THAT(Lines(), ElementsAre("There has been an error processing the URL", "Disk full"));
    EXPECT_TRUE(window_->HasError());
    EXPECT_TRUE(window_->btngrab.Enabled());
}

TEST_F(RunTest, SecondRunStartsClean) {
    server_.on("/bad.jad", Reply::ok("MIDlet-Name: First\nMIDlet-Description: First run\n"));
    server_.on("/good.jad", Reply::ok("MIDlet-Name: G\nRIM-COD-URL: g.cod\n"));
    server_.on("/g.cod", Reply::ok(Cod("g")));
    Download(server_.url("/bad.jad"));
    ASSERT_TRUE(window_->HasError());

    window_->theurl.SetText(server_.url("/good.jad"));
    ClickDownload();
    EXPECT_EQ(window_->name.Text(), "");
    EXPECT_EQ(window_->description.Text(), "");
    EXPECT_THAT(Lines(), IsEmpty());
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
    EXPECT_FALSE(window_->HasError());
    EXPECT_EQ(Lines().front(), "g.cod");
}

TEST_F(RunTest, ProgressBarMaximumFollowsTheAnnouncedLength) {
    server_.on("/len.jad", Reply::ok("twelve bytes"));
    Reply noLength = Reply::ok("no length here");
    noLength.noContentLength = true;
    server_.on("/nolen.jad", noLength);

    Download(server_.url("/len.jad"));
    EXPECT_EQ(window_->progress.Max(), 12);
    Download(server_.url("/nolen.jad"));
    EXPECT_EQ(window_->progress.Max(), 0);
    EXPECT_EQ(window_->progress.Position(), 0);
}

TEST_F(RunTest, ClickDuringTheRetrievalStartsNothing) {
    Reply slow = Reply::ok(Pattern(4000, 's'));
    slow.trickleBytes = 1000;
    slow.trickleInterval = std::chrono::milliseconds(100);
    server_.on("/s.jad", Reply::ok("MIDlet-Name: S\nRIM-COD-URL: s.cod\n"));
    server_.on("/s.cod", slow);
    window_->theurl.SetText(server_.url("/s.jad"));
    std::vector<std::string> linesAfterClick;
    WhenTrue duringRetrieval([this] { return server_.requests().size() == 2; },
                             [&] {
                                 window_->theurl.SetText(server_.url("/other.jad"));
                                 ClickDownload();
                                 linesAfterClick = Lines();
                             });
    ClickDownload();
    ASSERT_TRUE(WaitUntil([this] { return Idle(); }));
    ASSERT_TRUE(duringRetrieval.Fired());
    EXPECT_THAT(linesAfterClick, ElementsAre("s.cod"));
    EXPECT_THAT(Targets(server_), ElementsAre("/s.jad", "/s.cod"));
    EXPECT_EQ(Lines().size(), 4u);
    EXPECT_FALSE(window_->HasError());
}

// Closing the window stops the transfer under way at once; nothing more is fetched or written and
// no folder is opened.
TEST_F(RunTest, ClosingDuringTheRetrievalStopsItAtOnce) {
    Reply slow = Reply::ok(Pattern(100000, '2'));
    slow.trickleBytes = 100;
    slow.trickleInterval = std::chrono::milliseconds(100);
    server_.on("/t.jad", Reply::ok("MIDlet-Name: T\nRIM-COD-URL: one.cod\nRIM-COD-URL-1: two.cod\nRIM-COD-URL-2: zz.cod\n"));
    server_.on("/one.cod", Reply::ok(Cod("1")));
    server_.on("/two.cod", slow);
    server_.on("/zz.cod", Reply::ok(Cod("3")));
    window_->theurl.SetText(server_.url("/t.jad"));
    WhenTrue duringSecondFile([this] { return server_.requests().size() == 3 && window_->progress.Position() > 0; },
                              [&] { window_->Close(); });
    ClickDownload();
    // The slow module takes 100 s to arrive: a close that waited for it is caught well before.
    ASSERT_TRUE(WaitUntil([&] { return duringSecondFile.Fired() && !IsOnScreen(*window_); }, 60000))
        << "the window stayed open";
    EXPECT_FALSE(window_->RunUnderWay());
    EXPECT_FALSE(window_->downloader.Running());
    EXPECT_THAT(Targets(server_), ElementsAre("/t.jad", "/one.cod", "/two.cod"));
    EXPECT_THAT(FolderEntries(programFolder_), IsEmpty());  // the package was not stored, nothing temporary stays
    EXPECT_THAT(launched_, IsEmpty());
}

TEST_F(RunTest, ClosingWhileTheDescriptorArrivesStopsTheTransfer) {
    Reply slow = Reply::ok(std::string(100000, 'd'));
    slow.trickleBytes = 100;
    slow.trickleInterval = std::chrono::milliseconds(50);
    server_.on("/slow.jad", slow);
    window_->theurl.SetText(server_.url("/slow.jad"));
    ClickDownload();
    ASSERT_TRUE(WaitUntil([this] { return window_->progress.Position() > 0; }));
    window_->Close();
    EXPECT_FALSE(IsOnScreen(*window_));
    EXPECT_FALSE(window_->thegrabber.Running());
}

// A close at any step of a run ends it within a generous deadline, and the window with it: the
// package stored earlier stays as it was, nothing temporary stays and no folder is opened.
TEST_F(RunTest, AClosingAtAnyStepEndsTheRunWithTheFolderAsItWas) {
    Reply trickle = Reply::ok(Pattern(100000, 't'));
    trickle.trickleBytes = 100;
    trickle.trickleInterval = std::chrono::milliseconds(100);
    Reply busy = Reply::withStatus(503, "Service Unavailable");
    busy.headers.emplace_back("Retry-After", "50");
    // Late enough for the other run to take the turn after this run's own has ended.
    Reply late = Reply::ok(Cod("t"));
    late.delay = std::chrono::seconds(5);
    Reply slowDescriptor = Reply::ok("MIDlet-Name: T\nRIM-COD-URL: t.cod\n" + std::string(50000, '#'));
    slowDescriptor.trickleBytes = 100;
    slowDescriptor.trickleInterval = std::chrono::milliseconds(100);
    const auto hasLine = [this](const std::string& text) {
        const std::vector<std::string> lines = Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const struct {
        const char* name;
        Reply descriptor;
        Reply module;
        bool turnHeldFromTheStart;  // another run holds the folder's turn before this one asks
        bool turnTakenDuringTheModule;  // another run takes it while the module arrives
        std::function<bool(std::size_t requestsBefore)> closeWhen;
    } cases[] = {
        {"the descriptor arrives", slowDescriptor, Reply::ok(Cod("t")), false, false,
         [this](std::size_t) { return window_->progress.Position() > 0; }},
        {"the module arrives", Reply::ok("MIDlet-Name: T\nRIM-COD-URL: t.cod\n"), trickle, false, false,
         [this](std::size_t before) { return server_.requests().size() == before + 2 && window_->progress.Position() > 0; }},
        {"the server's pause is waited out", Reply::ok("MIDlet-Name: T\nRIM-COD-URL: t.cod\n"), busy, false, false,
         [&](std::size_t) { return hasLine("Server busy: trying again in"); }},
        {"the turn is waited for before the fetch", Reply::ok("MIDlet-Name: T\nRIM-COD-URL: t.cod\n"), Reply::ok(Cod("t")), true,
         false, [&](std::size_t) { return hasLine("Waiting for " + AsShown(programFolder_) + ", in use by another run"); }},
        {"the turn is waited for before the publish", Reply::ok("MIDlet-Name: T\nRIM-COD-URL: t.cod\n"), late, false, true,
         [&](std::size_t) { return hasLine("Waiting for " + AsShown(programFolder_) + ", in use by another run"); }},
    };
    const fs::path stored = programFolder_ / "T";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(stored);
        std::ofstream(stored / "T.jad", std::ios::binary) << "the earlier descriptor";
        std::ofstream(stored / "t.cod", std::ios::binary) << "the earlier module";
        server_.on("/t.jad", c.descriptor);
        server_.on("/t.cod", c.module);
        const std::size_t before = server_.requests().size();
        // Each case closes a window of its own.
        window_ = std::make_unique<shell::Tfrmmain>(*application);
        window_->Show();
        platform::FolderLock otherRun;
        if (c.turnHeldFromTheStart) {
            ASSERT_TRUE(testsupport::Holds(otherRun.TryAcquire(Utf8(programFolder_)), platform::FolderLock::Outcome::kTaken));
        }
        // The other run takes the turn once this run's module has begun, after its own turn has ended.
        WhenTrue otherTakes([&] { return c.turnTakenDuringTheModule && server_.requests().size() == before + 2; },
                            [&] { EXPECT_TRUE(testsupport::Holds(otherRun.TryAcquire(Utf8(programFolder_)), platform::FolderLock::Outcome::kTaken)); });
        WhenTrue closing([&] { return c.closeWhen(before); }, [this] { window_->Close(); });
        window_->theurl.SetText(server_.url("/t.jad"));
        ClickDownload();
        // A deadline against a hang, not a measure of speed.
        ASSERT_TRUE(WaitUntil([&] { return closing.Fired() && !IsOnScreen(*window_) && !window_->RunUnderWay(); }, 60000))
            << ::testing::PrintToString(Lines());
        EXPECT_FALSE(window_->downloader.Running());
        EXPECT_FALSE(window_->thegrabber.Running());
        otherRun.Release();
        EXPECT_THAT(FolderEntries(programFolder_), ElementsAre("T"));
        EXPECT_THAT(FolderEntries(stored), ElementsAre("T.jad", "t.cod"));
        EXPECT_EQ(ReadFile(stored / "t.cod"), "the earlier module");
        EXPECT_THAT(launched_, IsEmpty());
    }
}

// A server that asks for a pause of up to a minute is waited for, one line saying so; a longer
// pause, or none named, fails the run as any refusal does.
TEST_F(RunTest, AServersPauseIsWaitedOutWithALineSayingSo) {
    Reply busy = Reply::withStatus(503, "Service Unavailable", "<html>busy</html>");
    busy.headers.emplace_back("Retry-After", "1");
    server_.on("/p.jad", Reply::ok("MIDlet-Name: P\nRIM-COD-URL: p.cod\n"));
    // Two waits in a row: one line, updated in place.
    server_.onSequence("/p.cod", {busy, busy, Reply::ok(Cod("p"))});
    Download(server_.url("/p.jad"));
    EXPECT_FALSE(window_->HasError());
    EXPECT_THAT(Lines(), ElementsAre("p.cod", "Server busy: trying again in 1 s", "0 KB " + Shown("P/p.cod"),
                                     "0 KB " + Shown("P/P.alx"), ::testing::StartsWith("Stored 3 files")));
    EXPECT_THAT(Targets(server_), ElementsAre("/p.jad", "/p.cod", "/p.cod", "/p.cod"));

    Reply tooLong = busy;
    tooLong.headers = {{"Retry-After", "61"}};
    server_.on("/q.jad", tooLong);
    Download(server_.url("/q.jad"));
    EXPECT_TRUE(window_->HasError());
    EXPECT_THAT(Lines(), ElementsAre("Could not download " + server_.url("/q.jad") + ": 503 Service Unavailable"));

    server_.on("/r.jad", Reply::withStatus(503, "Service Unavailable"));
    Download(server_.url("/r.jad"));
    EXPECT_THAT(Lines(), ElementsAre("Could not download " + server_.url("/r.jad") + ": 503 Service Unavailable"));
    EXPECT_THAT(Targets(server_), ElementsAre("/p.jad", "/p.cod", "/p.cod", "/p.cod", "/q.jad", "/r.jad"));
}

}  // namespace
}  // namespace shelltest

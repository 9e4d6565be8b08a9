// Download runs on Windows started by real input to the window's controls: the address typed key by
// key, then a click or Enter posted to the control's own window; and the files stored beside the
// executable when no folder is set.
#include <gmock/gmock.h>

#include <windows.h>

#include "platform/ui/win32/win32_widget.h"
#include "window_fixture.h"

namespace shelltest {
namespace {

class Win32InputTest : public WindowFixture {
protected:
    HWND Hwnd(const platform::ui::Widget& widget) const { return platform::ui::detail::HwndOf(widget); }

    // Types `text` into the address box as the keyboard would, replacing what it held.
    void Type(const std::string& text) {
        const HWND edit = Hwnd(window_->theurl);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (const char c : text) SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }
};

TEST_F(Win32InputTest, ATypedAddressDownloadsOnAClickAndOnEnter) {
    server_.on("/a.jad", Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\n"));
    server_.on("/app.cod", Reply::ok(Cod("module")));
    const struct {
        const char* name;
        std::function<void()> press;
    } cases[] = {
        {"a click on the button", [&] { PostMessageW(Hwnd(window_->btngrab), BM_CLICK, 0, 0); }},
        {"Enter in the address box", [&] { PostMessageW(Hwnd(window_->theurl), WM_KEYDOWN, VK_RETURN, 1); }},
    };
    std::size_t requests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(programFolder_ / "App");
        launched_.clear();
        Type(server_.url("/a.jad"));
        EXPECT_EQ(window_->theurl.Text(), server_.url("/a.jad"));
        c.press();
        requests += 2;
        ASSERT_TRUE(WaitUntil([&] { return server_.requests().size() == requests && window_->Idle(); }));
        EXPECT_EQ(ReadFile(programFolder_ / "App" / "app.cod"), Cod("module"));
        EXPECT_THAT(launched_, ElementsAre(Utf8(programFolder_ / "App")));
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

#include "bitmap_file.h"
#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/picture.h"
#include "platform/ui/shape.h"
#include "platform/ui/win32/win32_widget.h"
#include "support/temp_folder.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform::ui {
namespace {

SIZE OuterSizeFor(HWND window, int clientWidth, int clientHeight) {
    RECT bounds{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&bounds, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

TEST(Form, OpensCentredAtItsDesignedSizeAndOffersMinimiseAndMaximise) {
    Form form("main");
    form.SetCaption("OTA Downloader \xE2\x80\x93 \xC3\xA9");
    form.SetClientSize(320, 200);
    form.Show();
    const HWND window = HwndOf(form);
    EXPECT_EQ(form.ClientWidth(), 320);
    EXPECT_EQ(form.ClientHeight(), 200);
    EXPECT_EQ(form.Caption(), "OTA Downloader \xE2\x80\x93 \xC3\xA9");
    EXPECT_EQ(detail::WindowText(window), L"OTA Downloader \u2013 \u00e9");
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_MAXIMIZEBOX);
    EXPECT_TRUE(style & WS_THICKFRAME);

    // Never smaller than designed, by hand or otherwise.
    MINMAXINFO limits{};
    SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    const SIZE designed = OuterSizeFor(window, 320, 200);
    EXPECT_EQ(limits.ptMinTrackSize.x, designed.cx);
    EXPECT_EQ(limits.ptMinTrackSize.y, designed.cy);

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT frame{};
    GetWindowRect(window, &frame);
    const int dx = (frame.left + frame.right) / 2 - (monitor.rcWork.left + monitor.rcWork.right) / 2;
    const int dy = (frame.top + frame.bottom) / 2 - (monitor.rcWork.top + monitor.rcWork.bottom) / 2;
    EXPECT_LE(std::abs(dx) + std::abs(dy), 2) << "off centre by " << dx << "," << dy;
}

// The title bar's small icon and the task switcher's large one, each drawn at its own size.
TEST(Form, TakesItsIconFromAnImage) {
    Form form("main");
    form.SetIcon(":/images/icon-48.png");
    const struct {
        WPARAM kind;
        int side;
    } icons[] = {{ICON_SMALL, GetSystemMetrics(SM_CXSMICON)}, {ICON_BIG, GetSystemMetrics(SM_CXICON)}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.side);
        const auto handle = reinterpret_cast<HICON>(SendMessageW(HwndOf(form), WM_GETICON, icon.kind, 0));
        ASSERT_NE(handle, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(handle, &info));
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        EXPECT_EQ(colour.bmWidth, icon.side);
        EXPECT_EQ(colour.bmHeight, icon.side);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
    }
}

// The close box asks OnCloseQuery, as Form::Close does: refused, then allowed.
TEST(Form, TheCloseBoxAsksCloseQuery) {
    Form form("main");
    form.Show();
    const bool answers[] = {false, true};
    int asked = 0;
    form.OnCloseQuery = [&] { return answers[asked++]; };
    const auto pressCloseBox = [&] { SendMessageW(HwndOf(form), WM_SYSCOMMAND, SC_CLOSE, 0); };
    pressCloseBox();
    ASSERT_EQ(asked, 1);
    EXPECT_TRUE(IsWindowVisible(HwndOf(form)));
    pressCloseBox();
    ASSERT_EQ(asked, 2);
    EXPECT_FALSE(IsWindowVisible(HwndOf(form)));
}

// A logoff or shutdown is let through, and closes the window as its close box does; one that was
// called off closes nothing.
TEST(Form, TheEndOfTheSessionClosesTheWindow) {
    Form form("main");
    form.Show();
    int asked = 0;
    form.OnCloseQuery = [&] {
        ++asked;
        return true;
    };
    EXPECT_EQ(SendMessageW(HwndOf(form), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
    SendMessageW(HwndOf(form), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(IsWindowVisible(HwndOf(form)));
    SendMessageW(HwndOf(form), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(IsWindowVisible(HwndOf(form)));
}

// A control created later lies above an earlier one, as the window is laid out.
TEST(Form, LaterControlsLieAbove) {
    Form form("main");
    Shape below(&form, "below");
    Edit above(&form, "above");
    below.SetBounds(0, 0, 100, 100);
    above.SetBounds(10, 10, 50, 20);
    form.Show();
    POINT inside{20, 20};
    ClientToScreen(HwndOf(form), &inside);
    EXPECT_EQ(WindowFromPoint(inside), HwndOf(above));
}

// An address box and a "&Go" button that counts its clicks, in a shown window.
class EditAndButton : public testing::Test {
protected:
    EditAndButton() {
        edit.SetBounds(10, 10, 200, 21);
        button.SetBounds(10, 40, 75, 25);
        button.SetCaption("&Go");
        button.OnClick = [this](Button&) { ++clicks; };
        form.Show();
    }

    Form form{"main"};
    Edit edit{&form, "address"};
    Button button{&form, "go"};
    int clicks = 0;
};

// A click in the box places the cursor: what a Tab selected is not selected again.
TEST_F(EditAndButton, AClickInTheEditSelectsNothing) {
    edit.SetText("http://example.com/a.jad");
    button.SetFocus();
    SendMessageW(HwndOf(edit), EM_SETSEL, 3, 3);
    uitest::Click(edit, 40, 8);
    ASSERT_EQ(GetFocus(), HwndOf(edit));
    EXPECT_EQ(edit.SelectedText(), "");
}

// Alt with the button's mnemonic presses it from anywhere in the window, while it is enabled.
TEST_F(EditAndButton, AltWithTheMnemonicPressesTheButton) {
    edit.SetFocus();
    uitest::PressKey(edit, uitest::Key::G, uitest::kAlt);
    EXPECT_EQ(clicks, 1);
    uitest::PressKey(edit, uitest::Key::H, uitest::kAlt);
    EXPECT_EQ(clicks, 1);
    button.SetEnabled(false);
    uitest::PressKey(edit, uitest::Key::G, uitest::kAlt);
    EXPECT_EQ(clicks, 1);
}

// Never the default button: its style says so, and Windows draws it so; the mouse as Windows
// simulates it clicks an enabled button only.
TEST_F(EditAndButton, TheButtonIsAPlainPushButton) {
    const LONG style = GetWindowLongW(HwndOf(button), GWL_STYLE);
    EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);
    SendMessageW(HwndOf(button), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);
    button.SetEnabled(false);
    SendMessageW(HwndOf(button), BM_CLICK, 0, 0);
    EXPECT_EQ(clicks, 1);
}

// Moved to a screen of another density, a form draws its pictures anew there: from the
// double-density image on a denser screen, from the plain one at 96 DPI, at the size scaled.
TEST(Form, APictureFollowsTheDensityOfItsScreen) {
    constexpr Rgb kPlain{255, 0, 0};
    constexpr Rgb kDense{0, 0, 255};
    constexpr Rgb kWhite{255, 255, 255};
    testsupport::TempFolder folder;
    const std::string path = uitest::WriteBmp(folder.path() / "dot.bmp", 8, 8, kPlain);
    uitest::WriteBmp(folder.path() / "dot@2x.bmp", 16, 16, kDense);
    Form form("main");
    form.SetClientSize(40, 40);
    Picture picture(&form, "picture");
    picture.SetBounds(0, 0, 20, 20);
    ASSERT_TRUE(picture.SetImage(path));
    form.Show();

    const struct {
        int dpi;
        Rgb colour;
    } steps[] = {{96, kPlain}, {192, kDense}, {120, kDense}, {96, kPlain}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.dpi) + " DPI");
        RECT bounds{};
        GetWindowRect(HwndOf(form), &bounds);
        SendMessageW(HwndOf(form), WM_DPICHANGED, MAKEWPARAM(step.dpi, step.dpi), reinterpret_cast<LPARAM>(&bounds));
        const uitest::Image shown = uitest::Capture(picture);
        const int side = MulDiv(8, step.dpi, 96);
        EXPECT_EQ(shown.width, MulDiv(20, step.dpi, 96));
        EXPECT_TRUE(shown.AllAre(0, 0, side, side, step.colour)) << shown.At(0, 0).r << "," << shown.At(0, 0).b;
        EXPECT_TRUE(shown.AllAre(side, 0, shown.width, shown.height, kWhite)) << "drawn beyond its scaled size";
        EXPECT_EQ(form.ClientWidth(), 40);
    }
}

}  // namespace
}  // namespace platform::ui

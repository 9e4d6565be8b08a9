#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/memo.h"
#include "platform/ui/panel.h"
#include "platform/ui/shape.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <array>

namespace platform::ui {
namespace {

using test::PressKey;
using test::WaitUntil;

// Left, top, right, bottom, within the parent's client area.
using Box = std::array<int, 4>;

Box BoundsOf(const Control& control) {
    return {control.Left(), control.Top(), control.Left() + control.Width(), control.Top() + control.Height()};
}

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

TEST(Form, CloseQueryCanKeepTheWindowOpen) {
    Form form("main");
    form.Show();
    bool allow = false;
    int asked = 0;
    form.OnCloseQuery = [&] {
        ++asked;
        return allow;
    };
    form.Close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(IsWindowVisible(HwndOf(form)));
    allow = true;
    SendMessageW(HwndOf(form), WM_SYSCOMMAND, SC_CLOSE, 0);  // the close box
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(IsWindowVisible(HwndOf(form)));
}

TEST(Form, MaximisedDockedControlsFollowTheWidthAndRestoreReturns) {
    Form form("main");
    form.SetClientSize(300, 200);
    Shape backdrop(&form, "backdrop");
    backdrop.SetFillParent(true);
    Panel header(&form, "header");
    header.SetBounds(5, 0, 100, 30);
    header.SetDock(Dock::Top);
    Panel footer(&form, "footer");
    footer.SetBounds(0, 180, 300, 20);
    footer.SetDock(Dock::Bottom);
    Shape inner(&footer, "inner");  // fills a docked panel, so it follows too
    inner.SetFillParent(true);
    Edit edit(&form, "address");
    edit.SetBounds(50, 60, 100, 22);
    EXPECT_EQ(BoundsOf(header), (Box{0, 0, 300, 30}));  // docked at once

    form.ShowMaximized();
    ASSERT_TRUE(WaitUntil([&] { return form.ClientWidth() > 300 && form.ClientHeight() > 200; }));
    EXPECT_TRUE(form.IsMaximized());
    const int width = form.ClientWidth();
    const int height = form.ClientHeight();
    EXPECT_EQ(BoundsOf(header), (Box{0, 0, width, 30}));
    EXPECT_EQ(BoundsOf(footer), (Box{0, height - 20, width, height}));
    EXPECT_EQ(BoundsOf(inner), (Box{0, 0, width, 20}));
    EXPECT_EQ(BoundsOf(edit), (Box{50, 60, 150, 82}));
    EXPECT_EQ(BoundsOf(backdrop), (Box{0, 0, width, height}));

    form.ShowNormal();
    ASSERT_TRUE(WaitUntil([&] { return form.ClientWidth() == 300 && form.ClientHeight() == 200; }));
    EXPECT_FALSE(form.IsMaximized());
    EXPECT_EQ(BoundsOf(header), (Box{0, 0, 300, 30}));
    EXPECT_EQ(BoundsOf(footer), (Box{0, 180, 300, 200}));
    EXPECT_EQ(BoundsOf(backdrop), (Box{0, 0, 300, 200}));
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

// The window of the shell in miniature: an address box, a button, links, and a list between them
// that Tab passes by.
class KeyboardTest : public testing::Test {
protected:
    KeyboardTest() {
        form.SetClientSize(300, 200);
        edit.SetBounds(10, 10, 200, 21);
        edit.SetText("http://");
        button.SetBounds(10, 40, 75, 25);
        button.SetCaption("&Go");
        first.SetPosition(10, 80);
        first.SetText("first link");
        first.SetLink(true);
        second.SetPosition(10, 100);
        second.SetText("second link");
        second.SetLink(true);
        memo.SetBounds(10, 120, 200, 60);
        button.OnClick = [this](Button&) { ++clicks; };
        edit.OnReturn = [this](Edit&) { ++returns; };
        form.Show();
    }

    HWND Focus() const { return GetFocus(); }

    // Created in another order than the tab order the tests give: first before button.
    Form form{"main"};
    Edit edit{&form, "address"};
    Label first{&form, "first"};
    Memo memo{&form, "list"};
    Button button{&form, "go"};
    Label second{&form, "second"};
    int clicks = 0;
    int returns = 0;
};

TEST_F(KeyboardTest, TabFollowsTheOrderGivenAndShiftTabGoesBack) {
    form.SetTabOrder({&edit, &button, &first, &second});
    edit.SetFocus();
    ASSERT_EQ(Focus(), HwndOf(edit));
    const HWND forward[] = {HwndOf(button), HwndOf(first), HwndOf(second), HwndOf(edit)};
    for (const HWND expected : forward) {
        PressKey(Focus(), VK_TAB);
        EXPECT_EQ(Focus(), expected);
    }
    PressKey(Focus(), VK_TAB, test::kShift);
    EXPECT_EQ(Focus(), HwndOf(second));

    // A disabled control is passed over, and the list that a click focused hands Tab on.
    button.SetEnabled(false);
    edit.SetFocus();
    PressKey(Focus(), VK_TAB);
    EXPECT_EQ(Focus(), HwndOf(first));
    test::Click(HwndOf(memo), {5, 5});
    ASSERT_EQ(Focus(), HwndOf(memo));
    PressKey(Focus(), VK_TAB);
    EXPECT_NE(Focus(), HwndOf(memo));
}

TEST_F(KeyboardTest, EditSelectsAllWhenTabbedToButNotWhenClicked) {
    form.SetTabOrder({&edit, &button});
    edit.SetText("http://example.com/a.jad");
    button.SetFocus();
    PressKey(Focus(), VK_TAB, test::kShift);
    ASSERT_EQ(Focus(), HwndOf(edit));
    EXPECT_EQ(edit.SelectedText(), "http://example.com/a.jad");

    button.SetFocus();
    SendMessageW(HwndOf(edit), EM_SETSEL, 3, 3);
    test::Click(HwndOf(edit), {40, 8});
    ASSERT_EQ(Focus(), HwndOf(edit));
    EXPECT_EQ(edit.SelectedText(), "");
}

// Enter in the box answers OnReturn and presses no button; the button answers Enter and Space
// when it has the focus, and Alt with its mnemonic from anywhere in the window.
TEST_F(KeyboardTest, EnterInTheEditIsItsOwnAndButtonsAnswerTheirKeys) {
    edit.SetFocus();
    PressKey(HwndOf(edit), VK_RETURN);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit.Text(), "http://");  // the key typed nothing

    button.SetFocus();
    PressKey(HwndOf(button), VK_RETURN);
    EXPECT_EQ(clicks, 1);
    PressKey(HwndOf(button), VK_SPACE);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(returns, 1);

    edit.SetFocus();
    PressKey(HwndOf(edit), 'G', test::kAlt);
    EXPECT_EQ(clicks, 3);
    PressKey(HwndOf(edit), 'H', test::kAlt);
    EXPECT_EQ(clicks, 3);

    // Never the default button: its style says so, and Windows draws it so.
    const LONG style = GetWindowLongW(HwndOf(button), GWL_STYLE);
    EXPECT_EQ(style & BS_TYPEMASK, BS_PUSHBUTTON);

    SendMessageW(HwndOf(button), BM_CLICK, 0, 0);  // the mouse, as Windows simulates it
    EXPECT_EQ(clicks, 4);
    button.SetEnabled(false);
    EXPECT_FALSE(button.Enabled());
    SendMessageW(HwndOf(button), BM_CLICK, 0, 0);
    PressKey(HwndOf(edit), 'G', test::kAlt);
    EXPECT_EQ(clicks, 4);
}

}  // namespace
}  // namespace platform::ui

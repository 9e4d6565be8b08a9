#include "platform/ui/label.h"

#include "platform/ui/form.h"
#include "platform/ui/win32/win32_widget.h"
#include "win32_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::ui {
namespace {

class Win32LabelTest : public testing::Test {
protected:
    Win32LabelTest() {
        parent.SetClientSize(400, 80);
        parent.Show();
    }

    Form parent{"parent"};
};

// Bold Tahoma's advances are wider than the regular face's.
TEST_F(Win32LabelTest, BoldTextIsWider) {
    Label label(&parent, "label");
    label.SetText("Download folder");
    const int plainWidth = label.Width();
    label.SetBold(true);
    EXPECT_GT(label.Width(), plainWidth);
}

// A label at the top left of the window, counting its clicks.
class Win32LinkTest : public Win32LabelTest {
protected:
    Win32LinkTest() {
        link.SetText("www.example.com");
        link.OnClick = [this](Label&) { ++clicks; };
    }
    Label link{&parent, "link"};
    int clicks = 0;
};

// Tab passes a plain label by and stops at a link; a held key repeats, and the link answers its
// first press only.
TEST_F(Win32LinkTest, OnlyALinkTakesTheFocusAndAHeldKeyClicksOnce) {
    const HWND hwnd = HwndOf(link);
    SetFocus(HwndOf(parent));
    detail::MoveFocus(HwndOf(parent), detail::TabDirection::kForward);
    EXPECT_NE(GetFocus(), hwnd) << "a plain label is passed over by Tab";

    link.SetLink(true);
    ASSERT_TRUE(link.IsLink());
    detail::MoveFocus(HwndOf(parent), detail::TabDirection::kForward);
    ASSERT_EQ(GetFocus(), hwnd);
    PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 1 | (LPARAM{1} << 30));
    uitest::App().ProcessMessages();
    EXPECT_EQ(clicks, 0);
    uitest::PostKey(hwnd, VK_RETURN);
    EXPECT_EQ(clicks, 1);
}

// The pointer itself moves, as the user's hand would move it: onto the link, then away.
TEST_F(Win32LinkTest, ReportsTheMouseMovingOverAndLeaving) {
    int moves = 0;
    int leaves = 0;
    link.OnMouseMove = [&](Label&) { ++moves; };
    link.OnMouseLeave = [&](Label&) { ++leaves; };
    POINT over{3, 3};
    ClientToScreen(HwndOf(link), &over);
    SetCursorPos(over.x, over.y);
    EXPECT_TRUE(uitest::WaitUntil([&] { return moves > 0; }));
    EXPECT_EQ(leaves, 0);
    SetCursorPos(over.x, over.y + 200);
    EXPECT_TRUE(uitest::WaitUntil([&] { return leaves == 1; })) << "leaves " << leaves;
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    EXPECT_EQ(leaves, 1);
}

}  // namespace
}  // namespace platform::ui

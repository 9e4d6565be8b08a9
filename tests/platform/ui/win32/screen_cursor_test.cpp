#include "platform/ui/screen_cursor.h"

#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/label.h"
#include "platform/ui/win32/win32_widget.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// The cursor a window sets when Windows asks it, as it does whenever the mouse moves over it.
HCURSOR CursorOver(HWND hwnd) {
    SetCursor(nullptr);
    const HWND top = GetAncestor(hwnd, GA_ROOT);
    // Windows asks the window under the pointer, which may pass the question to its parent.
    if (!SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)))
        DefWindowProcW(top, WM_SETCURSOR, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    return GetCursor();
}

TEST(ScreenCursor, BusyShowsTheWaitCursorEverywhereAndOneNormalEndsIt) {
    Form form("main");
    Label link(&form, "link");
    link.SetText("a link");
    link.SetHandCursor();
    Edit edit(&form, "address");
    edit.SetBounds(10, 30, 100, 21);
    form.Show();
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    const HCURSOR beam = CursorOver(HwndOf(edit));
    ASSERT_NE(beam, wait);
    ASSERT_EQ(CursorOver(HwndOf(link)), hand);

    ScreenCursor::SetBusy();
    ScreenCursor::SetBusy();
    EXPECT_TRUE(ScreenCursor::IsBusy());
    EXPECT_EQ(CursorOver(HwndOf(link)), wait);
    EXPECT_EQ(CursorOver(HwndOf(edit)), wait);
    EXPECT_EQ(CursorOver(HwndOf(form)), wait);
    edit.SetEnabled(false);
    EXPECT_EQ(CursorOver(HwndOf(form)), wait);

    ScreenCursor::SetNormal();
    EXPECT_FALSE(ScreenCursor::IsBusy());
    EXPECT_EQ(CursorOver(HwndOf(link)), hand);
    edit.SetEnabled(true);
    EXPECT_EQ(CursorOver(HwndOf(edit)), beam);
    ScreenCursor::SetNormal();  // harmless when not busy
    EXPECT_FALSE(ScreenCursor::IsBusy());
}

}  // namespace
}  // namespace platform::ui

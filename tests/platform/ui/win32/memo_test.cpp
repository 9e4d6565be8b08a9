#include "platform/ui/memo.h"

#include "platform/ui/form.h"
#include "platform/ui/win32/win32_widget.h"
#include "win32_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

using uitest::WaitUntilShown;

class ShownMemo : public testing::Test {
protected:
    ShownMemo() : memo(&parent, "memo"), hwnd(HwndOf(memo)) {
        parent.SetClientSize(200, 100);
        memo.SetBounds(0, 0, 150, 60);
        parent.Show();
        for (int i = 0; i < 300; ++i) memo.Add("file-" + std::to_string(i) + ".cod");
        EXPECT_TRUE(WaitUntilShown(memo));
    }

    // The newest line is in view when the last line is among those the control shows.
    bool NewestInView() {
        const auto first = SendMessageW(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0);
        const auto last = SendMessageW(hwnd, EM_GETLINECOUNT, 0, 0) - 1;
        RECT client{};
        GetClientRect(hwnd, &client);
        const auto lastTop = HIWORD(SendMessageW(hwnd, EM_POSFROMCHAR, SendMessageW(hwnd, EM_LINEINDEX, last, 0), 0));
        return first > 0 && static_cast<short>(lastTop) >= 0 && static_cast<short>(lastTop) < client.bottom;
    }

    Form parent{"parent"};
    Memo memo;
    HWND hwnd;
};

// The newest line stays in view as lines are added.
TEST_F(ShownMemo, KeepsTheNewestLineInView) {
    EXPECT_TRUE(NewestInView());
    memo.Add("one more.cod");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_TRUE(NewestInView());
}

// Keys scroll and copy, but type nothing; Ctrl+C copies the selection as it stands.
TEST_F(ShownMemo, CopiesButTakesNoTyping) {
    uitest::Click(memo, 5, 5);
    EXPECT_EQ(GetFocus(), hwnd);
    uitest::PostKey(hwnd, VK_HOME, uitest::kControl);
    EXPECT_EQ(SendMessageW(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    uitest::PostKey(hwnd, 'X');
    uitest::PostKey(hwnd, VK_DELETE);
    EXPECT_EQ(memo.Count(), 300);
    EXPECT_EQ(uitest::ShownLines(memo), memo.Lines());

    SendMessageW(hwnd, EM_SETSEL, 0, -1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    uitest::PostKey(hwnd, 'C', uitest::kControl);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const std::wstring copied = data != nullptr ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
    if (data != nullptr) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(copied.rfind(L"file-0.cod\r\nfile-1.cod\r\n", 0), 0u) << detail::Narrow(copied.substr(0, 40));
    EXPECT_EQ(copied.size() - copied.rfind(L"file-299.cod"), std::wstring(L"file-299.cod").size());
}

// Adding a line leaves the control alone: a burst of lines reaches it in one edit.
TEST_F(ShownMemo, ABurstOfLinesReachesTheControlInOneEdit) {
    uitest::MessageCounter replaces(hwnd, EM_REPLACESEL);
    uitest::MessageCounter sets(hwnd, WM_SETTEXT);
    const int lengthBefore = GetWindowTextLengthW(hwnd);
    for (int i = 0; i < 200; ++i) memo.Add("more-" + std::to_string(i) + ".cod");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), lengthBefore);
    EXPECT_EQ(memo.Count(), 500);
    EXPECT_EQ(memo.Line(499), "more-199.cod");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(replaces.count + sets.count, 1);
    EXPECT_TRUE(NewestInView());
}

}  // namespace
}  // namespace platform::ui

#include "platform/ui/memo.h"

#include "platform/ui/form.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

using Lines = std::vector<std::string>;
using test::WaitUntil;

// The lines the control shows: its text, split where it breaks lines.
Lines Shown(const Memo& memo) {
    const std::string text = detail::Narrow(detail::WindowText(HwndOf(memo)));
    Lines lines;
    if (text.empty() && memo.Count() == 0) return lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
    return lines;
}

bool WaitUntilShown(const Memo& memo) {
    return WaitUntil([&] { return Shown(memo) == memo.Lines(); });
}

TEST(Memo, HoldsExactlyTheLinesAdded) {
    Form parent("parent");
    Memo memo(&parent, "memo");
    EXPECT_EQ(memo.Count(), 0);
    EXPECT_EQ(memo.Lines(), Lines{});
    EXPECT_EQ(memo.Line(0), "");

    memo.Add("");  // an empty first line still counts
    memo.Add("theme.cod");
    memo.Add("two\nlines\r\nand\xE2\x80\xA8more");
    EXPECT_EQ(memo.Count(), 3);
    EXPECT_EQ(memo.Lines(), (Lines{"", "theme.cod", "two lines  and more"}));
    EXPECT_EQ(memo.Line(1), "theme.cod");
    EXPECT_EQ(memo.Line(3), "");
    EXPECT_EQ(memo.Line(-1), "");
    ASSERT_TRUE(WaitUntilShown(memo));

    // Lines already shown and lines still on their way read back as one list.
    memo.Add("after");
    EXPECT_EQ(memo.Count(), 4);
    EXPECT_EQ(memo.Line(2), "two lines  and more");
    EXPECT_EQ(memo.Line(3), "after");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(Shown(memo), (Lines{"", "theme.cod", "two lines  and more", "after"}));

    memo.Add("dropped before it is shown");
    memo.Clear();
    EXPECT_EQ(memo.Count(), 0);
    memo.Add("\xC3\x9Cn\xC3\xAF" "code-1.cod");
    EXPECT_EQ(memo.Lines(), Lines{"\xC3\x9Cn\xC3\xAF" "code-1.cod"});
    ASSERT_TRUE(WaitUntilShown(memo));
    test::Settle(50);
    EXPECT_EQ(Shown(memo), Lines{"\xC3\x9Cn\xC3\xAF" "code-1.cod"}) << "a cleared line came back";
}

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

TEST_F(ShownMemo, KeepsTheNewestLineInView) {
    EXPECT_TRUE(NewestInView());
    memo.Add("one more.cod");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_TRUE(NewestInView());
}

// Grey text on white: the list reads as a report, not as a field.
TEST_F(ShownMemo, DrawsGreyTextOnWhite) {
    const test::Image image = test::Capture(hwnd);
    int greys = 0;
    int darkest = 255;
    for (const COLORREF pixel : image.pixels) {
        if (pixel == RGB(109, 109, 109)) ++greys;
        if (GetRValue(pixel) == GetGValue(pixel) && GetGValue(pixel) == GetBValue(pixel))
            darkest = std::min(darkest, static_cast<int>(GetRValue(pixel)));
    }
    EXPECT_GT(greys, 20) << "no text drawn in the grey";
    EXPECT_EQ(darkest, 109) << "text darker than the grey";
    EXPECT_EQ(image.At(image.width / 2, 0), RGB(255, 255, 255));
}

// Keys scroll and copy, but type nothing; Ctrl+C copies the selection as it stands.
TEST_F(ShownMemo, CopiesButTakesNoTyping) {
    test::Click(hwnd, {5, 5});
    EXPECT_EQ(GetFocus(), hwnd);
    test::PressKey(hwnd, VK_HOME, test::kControl);
    EXPECT_EQ(SendMessageW(hwnd, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    test::PressKey(hwnd, 'X');
    test::PressKey(hwnd, VK_DELETE);
    EXPECT_EQ(memo.Count(), 300);
    EXPECT_EQ(Shown(memo), memo.Lines());

    SendMessageW(hwnd, EM_SETSEL, 0, -1);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    test::PressKey(hwnd, 'C', test::kControl);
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
    test::MessageCounter replaces(hwnd, EM_REPLACESEL);
    test::MessageCounter sets(hwnd, WM_SETTEXT);
    const int lengthBefore = GetWindowTextLengthW(hwnd);
    for (int i = 0; i < 200; ++i) memo.Add("more-" + std::to_string(i) + ".cod");
    EXPECT_EQ(GetWindowTextLengthW(hwnd), lengthBefore);
    EXPECT_EQ(memo.Count(), 500);
    EXPECT_EQ(memo.Line(499), "more-199.cod");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(replaces.count + sets.count, 1);
    EXPECT_TRUE(NewestInView());
}

// Lines that trickle in, one per turn of the event loop as a download's lines do, are painted at
// most once a frame (16 ms), not once a line. The list starts empty, so that each edit is quick
// and a paint per line would show.
TEST(Memo, LinesTricklingInArePaintedOnceAFrame) {
    Form parent("parent");
    parent.SetClientSize(200, 100);
    Memo memo(&parent, "memo");
    memo.SetBounds(0, 0, 150, 60);
    parent.Show();
    test::app->ProcessMessages();
    test::MessageCounter paints(HwndOf(memo), WM_PAINT);
    const ULONGLONG start = GetTickCount64();
    for (int i = 0; i < 100; ++i) {
        memo.Add("trickle-" + std::to_string(i) + ".cod");
        test::app->ProcessMessages();
    }
    const auto frames = static_cast<int>((GetTickCount64() - start) / 15 + 1);
    ASSERT_TRUE(WaitUntilShown(memo));
    ASSERT_TRUE(WaitUntil([&] { return paints.count > 0; })) << "the new lines were never painted";
    EXPECT_LE(paints.count, frames + 2) << "over " << GetTickCount64() - start << " ms";
    EXPECT_EQ(memo.Line(99), "trickle-99.cod");
}

}  // namespace
}  // namespace platform::ui

#include "platform/ui/memo.h"

#include "platform/ui/form.h"
#include "platform/ui/win32/win32_widget.h"
#include "win32_probe.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <oleacc.h>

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

// The context menu's items, read as it opens; then the keys that choose its item `choose` (0-based)
// are posted, which the menu's own loop takes.
struct MenuChooser {
    MenuChooser(HWND hwnd, int choose) : hwnd(hwnd), choose(choose) {
        SetWindowSubclass(hwnd, &Procedure, reinterpret_cast<UINT_PTR>(this), reinterpret_cast<DWORD_PTR>(this));
    }
    ~MenuChooser() { RemoveWindowSubclass(hwnd, &Procedure, reinterpret_cast<UINT_PTR>(this)); }
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
        auto* self = reinterpret_cast<MenuChooser*>(data);
        if (message == WM_INITMENUPOPUP) {
            const auto menu = reinterpret_cast<HMENU>(wParam);
            for (int i = 0; i < GetMenuItemCount(menu); ++i) {
                wchar_t text[64] = {};
                GetMenuStringW(menu, static_cast<UINT>(i), text, 64, MF_BYPOSITION);
                self->items.push_back(detail::Narrow(text));
            }
            for (int i = 0; i <= self->choose; ++i) PostMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
            PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
        }
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    HWND hwnd;
    int choose;
    std::vector<std::string> items;
};

// Copy and Select All, nothing else; Copy with nothing selected copies every line.
TEST_F(ShownMemo, ContextMenuOffersCopyAndSelectAll) {
    uitest::ClearClipboard();
    {
        MenuChooser copy(hwnd, 0);
        SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(10, 10));
        EXPECT_EQ(copy.items, (std::vector<std::string>{"&Copy\tCtrl+C", "Select &All\tCtrl+A"}));
    }
    const std::string copied = uitest::ClipboardText();
    EXPECT_EQ(copied.rfind("file-0.cod\nfile-1.cod\n", 0), 0u) << copied.substr(0, 40);
    EXPECT_EQ(copied.size() - copied.rfind("\nfile-299.cod"), std::string("\nfile-299.cod").size());

    MenuChooser selectAll(hwnd, 1);
    SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(10, 10));
    DWORD start = 1;
    DWORD end = 0;
    SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, static_cast<DWORD>(GetWindowTextLengthW(hwnd)));
}

// The list and its tooltip: the tooltip asks the list for its text, which is the cut line under
// the pointer. (Wine shows a tooltip only after the pointer rests, so the question is put as the
// tooltip puts it.)
TEST_F(ShownMemo, ToolTipAsksForTheCutLineUnderThePointer) {
    const std::string wide = "Could not download http://127.0.0.1/a.cod: the server sent an HTML page, not a COD module";
    memo.Clear();
    memo.Add(wide);
    ASSERT_TRUE(WaitUntilShown(memo));
    POINT at{20, 6};
    ClientToScreen(hwnd, &at);
    if (!SetCursorPos(at.x, at.y)) GTEST_SKIP() << "the pointer cannot be moved here";
    NMTTDISPINFOW info{};
    info.hdr.hwndFrom = nullptr;
    info.hdr.code = TTN_GETDISPINFOW;
    SendMessageW(hwnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(info.lpszText, nullptr);
    EXPECT_EQ(detail::Narrow(info.lpszText), wide);
}

// What a screen reader reads of the list holds each line whole.
TEST_F(ShownMemo, ScreenReadersReadALongLineWhole) {
    const std::string wide = std::string(400, 'w') + " the end of a long error line";
    memo.Add(wide);
    ASSERT_TRUE(WaitUntilShown(memo));
    IAccessible* accessible = nullptr;
    ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&accessible))));
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR value = nullptr;
    const HRESULT read = accessible->get_accValue(self, &value);
    const std::wstring text = SUCCEEDED(read) && value != nullptr ? value : L"";
    SysFreeString(value);
    accessible->Release();
    if (read == E_NOTIMPL) GTEST_SKIP() << "this system's accessibility proxy reads no value of an edit control";
    EXPECT_NE(text.find(detail::Widen(wide)), std::wstring::npos);
}

}  // namespace
}  // namespace platform::ui

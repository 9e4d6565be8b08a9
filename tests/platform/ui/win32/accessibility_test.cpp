/*
 * Checks that a name given to a control is what assistive software reads, while the text it shows
 * stays as it was. The test names a memo, a progress bar and an edit box and reads each name back
 * from the widget. It then compares the text of the memo and the edit box, and asks the system's
 * IAccessible proxy for the progress bar's name.
 */
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/memo.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/win32/win32_widget.h"
#include "ui_probe.h"

#include <gtest/gtest.h>
#include <oleacc.h>

namespace platform::ui {
namespace {

// The name the system's accessibility proxy gives a window, as a screen reader asks for it.
std::wstring ProxyName(HWND hwnd) {
    IAccessible* accessible = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&accessible))))
        return L"(no accessible object)";
    VARIANT self;
    VariantInit(&self);
    // Asks for the name of the object itself, not of one of its children.
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    std::wstring result;
    if (SUCCEEDED(accessible->get_accName(self, &name)) && name != nullptr) result = name;
    // The name is already copied into result, and SysFreeString accepts null.
    SysFreeString(name);
    accessible->Release();
    return result;
}

// Naming a control tells screen readers what it is, and changes nothing it shows.
TEST(Accessibility, NamesReachScreenReadersWithoutChangingWhatControlsShow) {
    Form parent("parent");
    Memo memo(&parent, "cods");
    ProgressBar bar(&parent, "progress");
    Edit edit(&parent, "theurl");
    edit.SetText("http://");
    memo.Add("theme.cod");

    memo.SetAccessibleName("Modules");
    bar.SetAccessibleName("Download progress");
    edit.SetAccessibleName("Url to .jad file");
    EXPECT_EQ(memo.AccessibleName(), "Modules");
    EXPECT_EQ(bar.AccessibleName(), "Download progress");
    EXPECT_EQ(edit.AccessibleName(), "Url to .jad file");

    // Added lines reach the memo's window later, so the text is waited for.
    ASSERT_TRUE(uitest::WaitUntil([&] { return detail::WindowText(HwndOf(memo)) == L"theme.cod"; }))
        << detail::Narrow(detail::WindowText(HwndOf(memo)));
    EXPECT_EQ(edit.Text(), "http://");
    EXPECT_EQ(ProxyName(HwndOf(bar)), L"Download progress");
}

}  // namespace
}  // namespace platform::ui

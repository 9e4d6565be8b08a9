#include "platform/ui/form.h"

#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/label.h"
#include "platform/ui/memo.h"
#include "platform/ui/panel.h"
#include "platform/ui/shape.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <array>

namespace platform::ui {
namespace {

using uitest::Key;
using uitest::PressKey;
using uitest::PressKeyOnFocus;

// Left, top, right, bottom, within the parent's client area.
using Box = std::array<int, 4>;

Box BoundsOf(const Control& control) {
    return {control.Left(), control.Top(), control.Left() + control.Width(), control.Top() + control.Height()};
}

TEST(Form, OpensAtItsDesignedSizeWithItsCaption) {
    Form form("main");
    form.SetCaption("OTA Downloader \xE2\x80\x93 \xC3\xA9");
    form.SetClientSize(320, 200);
    form.Show();
    EXPECT_EQ(form.ClientWidth(), 320);
    EXPECT_EQ(form.ClientHeight(), 200);
    EXPECT_EQ(form.Caption(), "OTA Downloader \xE2\x80\x93 \xC3\xA9");
    EXPECT_TRUE(uitest::IsShown(form));
    EXPECT_FALSE(form.IsMaximized());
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
    EXPECT_TRUE(uitest::IsShown(form));
    allow = true;
    form.Close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(uitest::IsShown(form));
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
    ASSERT_TRUE(uitest::WaitUntil([&] { return form.ClientWidth() > 300 && form.ClientHeight() > 200; }));
    EXPECT_TRUE(form.IsMaximized());
    const int width = form.ClientWidth();
    const int height = form.ClientHeight();
    EXPECT_EQ(BoundsOf(header), (Box{0, 0, width, 30}));
    EXPECT_EQ(BoundsOf(footer), (Box{0, height - 20, width, height}));
    EXPECT_EQ(BoundsOf(inner), (Box{0, 0, width, 20}));
    EXPECT_EQ(BoundsOf(edit), (Box{50, 60, 150, 82}));
    EXPECT_EQ(BoundsOf(backdrop), (Box{0, 0, width, height}));

    form.ShowNormal();
    ASSERT_TRUE(uitest::WaitUntil([&] { return form.ClientWidth() == 300 && form.ClientHeight() == 200; }));
    EXPECT_FALSE(form.IsMaximized());
    EXPECT_EQ(BoundsOf(header), (Box{0, 0, 300, 30}));
    EXPECT_EQ(BoundsOf(footer), (Box{0, 180, 300, 200}));
    EXPECT_EQ(BoundsOf(backdrop), (Box{0, 0, 300, 200}));
}

// The window of the shell in miniature: an address box, a button, links, and a list between them.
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
        EXPECT_TRUE(uitest::ShowActive(form));
    }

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
    form.SetTabOrder({&edit, &button, &memo, &first, &second});
    edit.SetFocus();
    ASSERT_TRUE(uitest::HasFocus(edit));
    // The read-only list takes the focus too, so that the keyboard can scroll and copy it, and
    // hands Tab on rather than taking it as text.
    const Control* forward[] = {&button, &memo, &first, &second, &edit};
    for (const Control* expected : forward) {
        PressKeyOnFocus(Key::Tab);
        EXPECT_TRUE(uitest::HasFocus(*expected)) << expected->AccessibleName();
    }
    PressKeyOnFocus(Key::Tab, uitest::kShift);
    EXPECT_TRUE(uitest::HasFocus(second));
    PressKeyOnFocus(Key::Tab, uitest::kShift);
    PressKeyOnFocus(Key::Tab, uitest::kShift);
    EXPECT_TRUE(uitest::HasFocus(memo));
    EXPECT_EQ(uitest::ShownLines(memo), memo.Lines()) << "Tab was typed into the list";

    // A disabled control is passed over, and the list that a click focused hands Tab on.
    button.SetEnabled(false);
    edit.SetFocus();
    PressKeyOnFocus(Key::Tab);
    EXPECT_TRUE(uitest::HasFocus(memo));
    first.SetFocus();
    uitest::Click(memo, 5, 5);
    // A loaded display may hand the click's focus over a moment later.
    ASSERT_TRUE(uitest::WaitUntil([&] { return uitest::HasFocus(memo); }));
    PressKeyOnFocus(Key::Tab);
    EXPECT_TRUE(uitest::HasFocus(first));
}

TEST_F(KeyboardTest, EditSelectsAllWhenTabbedTo) {
    form.SetTabOrder({&edit, &button});
    edit.SetText("http://example.com/a.jad");
    button.SetFocus();
    PressKeyOnFocus(Key::Tab, uitest::kShift);
    ASSERT_TRUE(uitest::HasFocus(edit));
    EXPECT_EQ(edit.SelectedText(), "http://example.com/a.jad");
}

// Enter in the box answers OnReturn and presses no button; the button answers Enter and Space
// when it has the focus, and a click while it is enabled.
TEST_F(KeyboardTest, EnterInTheEditIsItsOwnAndButtonsAnswerTheirKeys) {
    edit.SetFocus();
    PressKey(edit, Key::Enter);
    PressKey(edit, Key::KeypadEnter);
    EXPECT_EQ(returns, 2);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit.Text(), "http://");  // the key typed nothing

    button.SetFocus();
    PressKey(button, Key::Enter);
    EXPECT_EQ(clicks, 1);
    PressKey(button, Key::Space);
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(returns, 2);

    uitest::Click(button, 5, 5);  // the button itself still works
    EXPECT_EQ(clicks, 3);
    button.SetEnabled(false);
    EXPECT_FALSE(button.Enabled());
    uitest::Click(button, 5, 5);
    EXPECT_EQ(clicks, 3);
}

}  // namespace
}  // namespace platform::ui

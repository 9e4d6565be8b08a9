/*
 * Checks labels by what they put on screen: sizes are compared with text measured through GDI, and
 * looks with pixels captured from the label's window. The fixture keeps a shown form as parent,
 * and tests either render a throwaway label to an image or work on one of their own. Appearance is
 * mostly judged by difference, so two renderings that should vary in one detail are compared pixel
 * by pixel. The link tests build on the same fixture and drive a label with mouse and key input,
 * counting the calls its handlers receive.
 */
#include "platform/ui/label.h"

#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/picture.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::ui {
namespace {

using test::Capture;
using test::Image;

// The label's own font, as its window draws with it.
struct Measured {
    int width;
    int cellHeight;
    // The cell height less the internal leading, which is the em height: an 18-pixel cell with 3
    // pixels of leading gives 15.
    int charHeight;
};

// Measures on the screen's device context, with no window involved. The old font must be selected
// back before the context is released, since the context is shared and `font` still belongs to the
// caller.
Measured Measure(HFONT font, const std::wstring& text) {
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, font);
    SIZE extent{};
    GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return {extent.cx, metrics.tmHeight, metrics.tmHeight - metrics.tmInternalLeading};
}

// The parent is shown before any label is made, so a label created in a test is on screen at once
// and can be captured or take the focus.
class LabelTest : public testing::Test {
protected:
    LabelTest() {
        parent.SetClientSize(400, 80);
        parent.Show();
    }

    // The pixels of a label showing `text`.
    Image Render(const std::string& text, bool showAccel) {
        // The label lives only for this call, so a second Render puts its label at the same place
        // with nothing of the first one left beneath or above it.
        Label label(&parent, "label");
        // The 1 by 1 size is a placeholder: setting the text gives the label its real size, and so
        // the image its width and height.
        label.SetBounds(10, 10, 1, 1);
        label.SetShowAccelChar(showAccel);
        label.SetText(text);
        return Capture(HwndOf(label));
    }

    Form parent{"parent"};
};

TEST_F(LabelTest, SizesItselfToItsTextAtItsPlace) {
    Label label(&parent, "label");
    label.SetBounds(5, 6, 1, 1);
    label.SetText("Hi");
    const int shortWidth = label.Width();
    label.SetText("Download &folder");
    const HFONT regular = detail::FontOf(11, 0, false, false);
    EXPECT_EQ(label.Left(), 5);
    EXPECT_EQ(label.Top(), 6);
    // The expected text has no ampersand: the marker must not be counted in the width.
    EXPECT_EQ(label.Width(), Measure(regular, L"Download folder").width);
    EXPECT_GT(label.Width(), shortWidth);
    EXPECT_EQ(label.Height(), Measure(regular, L"Download folder").cellHeight);

    label.SetBold(true);
    EXPECT_EQ(label.Width(), Measure(detail::FontOf(11, 0, true, false), L"Download folder").width);
    EXPECT_GT(label.Width(), Measure(regular, L"Download folder").width);

    label.SetPosition(20, 30);  // moves, keeps its size
    EXPECT_EQ(label.Left(), 20);
    EXPECT_EQ(label.Top(), 30);
    EXPECT_EQ(label.Width(), Measure(detail::FontOf(11, 0, true, false), L"Download folder").width);
}

// Tahoma's line (usWinAscent 2049 + usWinDescent 423 per 2048-unit em) is 1.2 em: 11-pixel text
// takes a 13-pixel line, and an 18-pixel cell holds a 15-pixel em.
TEST_F(LabelTest, CellHeightPicksTheLargestFontThatFits) {
    // The pixel heights below hold for Tahoma only, so another default family stops the test here.
    ASSERT_EQ(DefaultFamily(), "Tahoma");
    Label label(&parent, "label");
    label.SetText("Pocket Weather");
    // 11 × 2472 / 2048 is about 13.3, hence 13. Likewise a 15-pixel em needs about 18.1, hence 18,
    // while a 16-pixel em needs about 19.3 and no longer fits.
    EXPECT_EQ(label.Height(), 13);
    label.SetCellHeight(18);
    EXPECT_EQ(label.Height(), 18);
    EXPECT_EQ(Measure(detail::FontOf(0, 18, false, false), L"x").charHeight, 15);
    EXPECT_GT(Measure(detail::FontOf(16, 0, false, false), L"x").cellHeight, 18);  // one size up is too tall
    // The height set last wins: the character height replaces the cell height given before.
    label.SetCharHeight(11);
    EXPECT_EQ(label.Height(), 13);
}

TEST_F(LabelTest, DoubleAmpersandDrawsOneAmpersand) {
    const Image escaped = Render("Salt && Pepper", true);
    const Image plain = Render("Salt & Pepper", false);
    ASSERT_EQ(escaped.width, plain.width);
    EXPECT_EQ(escaped.pixels, plain.pixels);
}

struct MnemonicCase {
    const char* name;
    const char* marked;     // with the marker
    const char* plain;      // the same text without it
    // Given as drawn, not as typed, because it is measured: "A && &B" has "A & " before its B.
    const wchar_t* before;  // what precedes the underlined character
    const wchar_t* character;
};
// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const MnemonicCase& row, std::ostream* out) { *out << row.name; }

class LabelMnemonic : public LabelTest, public testing::WithParamInterface<MnemonicCase> {};

// The marker takes no room, and only the marked character gains an underline, below the baseline,
// in the text's colour.
TEST_P(LabelMnemonic, UnderlinesOnlyTheMarkedCharacter) {
    const MnemonicCase& c = GetParam();
    const Image marked = Render(c.marked, true);
    const Image plain = Render(c.plain, false);
    // The loop below reads both images at the same coordinates, so they must agree in size first.
    ASSERT_EQ(marked.width, plain.width);
    ASSERT_EQ(marked.height, plain.height);

    const HDC screen = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(screen, detail::DefaultFont());
    SIZE before{};
    SIZE through{};
    // The underline must lie between the width of the text before the character and the width
    // including it. For "Salt &Pepper" that is from the width of "Salt " up to the width of "Salt
    // P".
    const std::wstring upTo = std::wstring(c.before) + c.character;
    GetTextExtentPoint32W(screen, c.before, static_cast<int>(wcslen(c.before)), &before);
    GetTextExtentPoint32W(screen, upTo.c_str(), static_cast<int>(upTo.size()), &through);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);

    int changed = 0;
    for (int y = 0; y < marked.height; ++y)
        for (int x = 0; x < marked.width; ++x) {
            if (marked.At(x, y) == plain.At(x, y)) continue;
            ++changed;
            EXPECT_GE(x, before.cx);
            EXPECT_LT(x, through.cx);
            // Rows count from 0 at the top of the cell, so tmAscent is the first row under the
            // baseline.
            EXPECT_GE(y, metrics.tmAscent) << "underline must lie below the baseline";
            EXPECT_LT(GetGValue(marked.At(x, y)), 128) << "underline is drawn in the text colour";
        }
    // Also catches a missing underline, which would pass the loop with no pixel to check. The line
    // may be one pixel shorter than the character's advance.
    EXPECT_GE(changed, through.cx - before.cx - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelMnemonic,
    testing::Values(MnemonicCase{"first", "&File", "File", L"", L"F"},
                    MnemonicCase{"middle", "Salt &Pepper", "Salt Pepper", L"Salt ", L"P"},
                    MnemonicCase{"after_literal_ampersand", "A && &B", "A & B", L"A & ", L"B"},
                    MnemonicCase{"only_first_mark", "&Xy&z", "Xyz", L"", L"X"}),
    [](const testing::TestParamInfo<MnemonicCase>& info) { return std::string(info.param.name); });

// A transparent label shows what lies beneath it (here a picture created before it); an opaque one
// paints the window's white.
TEST_F(LabelTest, TransparentLabelShowsThePictureBeneath) {
    Picture picture(&parent, "header");
    picture.SetBounds(0, 0, 400, 40);
    picture.SetStretch(true);
    ASSERT_TRUE(picture.SetImage(":/images/header.jpg"));
    // Captured before the label exists, so these pixels are the picture's alone.
    const Image beneath = Capture(HwndOf(picture));
    Label label(&parent, "title");
    label.SetPosition(20, 10);
    label.SetText("Blackberry OTA downloader");
    label.SetBold(true);

    // Label coordinates become picture coordinates by adding the label's position, which works
    // because the picture starts at 0,0 of the same parent.
    const auto pictureAt = [&](int x, int y) { return beneath.At(label.Left() + x, label.Top() + y); };
    const int right = label.Width() - 1;
    // Over a white spot the opaque and the transparent label would look alike, and the checks
    // below would prove nothing.
    ASSERT_NE(pictureAt(right, 0), RGB(255, 255, 255)) << "the header is not white where the label lies";

    Image shown = Capture(HwndOf(label));
    EXPECT_EQ(shown.At(right, 0), RGB(255, 255, 255)) << "an opaque label paints white";
    label.SetTransparent(true);
    shown = Capture(HwndOf(label));
    EXPECT_EQ(shown.At(right, 0), pictureAt(right, 0));
    EXPECT_EQ(shown.At(0, label.Height() - 1), pictureAt(0, label.Height() - 1));
}

// The label starts as a plain one with a click handler; tests that need a link call SetLink
// themselves.
class LinkTest : public LabelTest {
protected:
    LinkTest() {
        link.SetPosition(10, 10);
        link.SetText("www.example.com");
        link.OnClick = [this](Label& clicked) {
            EXPECT_EQ(&clicked, &link);
            ++clicks;
        };
    }
    Label link{&parent, "link"};
    int clicks = 0;
};

TEST_F(LinkTest, ClickNeedsPressAndReleaseOverTheLabel) {
    const HWND hwnd = HwndOf(link);
    test::Click(hwnd, {3, 3});
    EXPECT_EQ(clicks, 1);
    test::PressMouse(hwnd, {3, 3});
    test::ReleaseMouse(hwnd, {link.Width() + 20, 3});  // captured: the release still arrives
    EXPECT_EQ(clicks, 1);
    test::ReleaseMouse(hwnd, {3, 3});  // a release without its press
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(GetFocus(), hwnd) << "a click does not give a label the focus";
}

TEST_F(LinkTest, OnlyALinkTakesTheFocusAndAnswersEnterAndSpace) {
    const HWND hwnd = HwndOf(link);
    // The form holds the focus first, so that each MoveFocus starts from a known place.
    SetFocus(HwndOf(parent));
    detail::MoveFocus(HwndOf(parent), true);
    EXPECT_NE(GetFocus(), hwnd) << "a plain label is passed over by Tab";

    link.SetLink(true);
    ASSERT_TRUE(link.IsLink());
    detail::MoveFocus(HwndOf(parent), true);
    ASSERT_EQ(GetFocus(), hwnd);
    test::PressKey(hwnd, VK_RETURN);
    test::PressKey(hwnd, VK_SPACE);
    EXPECT_EQ(clicks, 2);
    test::PressKey(hwnd, VK_RETURN, test::kControl);  // not with a modifier
    test::PressKey(hwnd, 'A');
    EXPECT_EQ(clicks, 2);
    // A key held down repeats; the link answers the first press only.
    PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 1 | (LPARAM{1} << 30));
    // The message was only posted, so it must be dispatched before the count means anything. Its
    // bit 30 says the key was already down, which marks a repeat.
    test::app->ProcessMessages();
    EXPECT_EQ(clicks, 2);
}

// The focus frame is drawn only while the link has the focus.
TEST_F(LinkTest, ShowsAFocusFrameWhileFocused) {
    link.SetLink(true);
    const HWND hwnd = HwndOf(link);
    SetFocus(HwndOf(parent));
    const Image unfocused = Capture(hwnd);
    SetFocus(hwnd);
    const Image focused = Capture(hwnd);
    // The unfocused label is white along this row, so any other colour there once it is focused
    // comes from the frame.
    const RECT topEdge{0, 0, focused.width, 1};
    EXPECT_TRUE(unfocused.AllAre(topEdge, RGB(255, 255, 255)));
    EXPECT_FALSE(focused.AllAre(topEdge, RGB(255, 255, 255)));
}

// The pointer itself moves, as the user's hand would move it: onto the link, then away.
TEST_F(LinkTest, ReportsTheMouseMovingOverAndLeaving) {
    int moves = 0;
    int leaves = 0;
    link.OnMouseMove = [&](Label&) { ++moves; };
    link.OnMouseLeave = [&](Label&) { ++leaves; };
    POINT over{3, 3};
    ClientToScreen(HwndOf(link), &over);
    SetCursorPos(over.x, over.y);
    EXPECT_TRUE(test::WaitUntil([&] { return moves > 0; }));
    EXPECT_EQ(leaves, 0);
    // 200 pixels further down is outside the 80-pixel-high client area too, so the pointer leaves
    // the form's contents as well as the link.
    SetCursorPos(over.x, over.y + 200);
    EXPECT_TRUE(test::WaitUntil([&] { return leaves == 1; })) << "leaves " << leaves;
    // Gives a second leave report time to arrive, which the wait above would not notice.
    test::Settle(50);
    EXPECT_EQ(leaves, 1);
}

}  // namespace
}  // namespace platform::ui

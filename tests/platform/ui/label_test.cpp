#include "platform/ui/label.h"

#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/picture.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace platform::ui {
namespace {

using uitest::Image;

constexpr Rgb kWhite{255, 255, 255};

// How much darker than white `image` is between columns `left` and `right` (not included).
long InkBetween(const Image& image, int left, int right) {
    long total = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = left; x < right; ++x) {
            const Rgb pixel = image.At(x, y);
            total += 255 - (pixel.r + pixel.g + pixel.b) / 3;
        }
    return total;
}
long Ink(const Image& image) { return InkBetween(image, 0, image.width); }

class LabelTest : public testing::Test {
protected:
    LabelTest() {
        parent.SetClientSize(400, 80);
        EXPECT_TRUE(uitest::ShowActive(parent));
    }

    // The pixels of a label showing `text`.
    Image Render(const std::string& text, bool showAccel, bool bold = false) {
        Label label(&parent, "label");
        label.SetBounds(10, 10, 1, 1);
        label.SetShowAccelChar(showAccel);
        label.SetBold(bold);
        label.SetText(text);
        return uitest::Capture(label);
    }

    // The width of a label showing `text` as it stands.
    int WidthOf(const std::string& text, bool bold = false) {
        Label label(&parent, "measure");
        label.SetShowAccelChar(false);
        label.SetBold(bold);
        label.SetText(text);
        return label.Width();
    }

    Form parent{"parent"};
};

// A label cut off at its parent's edge offers its whole text (markers removed) as a tooltip; one
// wholly in view offers none, whatever its length.
TEST_F(LabelTest, OffersItsWholeTextAsATooltipOnlyWhenCut) {
    const std::string description = "A theme with its own &icons, ringtones and a long description of them";
    Label label(&parent, "description");
    label.SetText(description);
    label.SetBounds(2, 10, 1, 1);
    ASSERT_LE(label.Width(), 396) << "the text must fit the parent for this test";
    EXPECT_EQ(label.ToolTip(), "");
    label.SetBounds(400 - label.Width() / 2, 10, 1, 1);
    EXPECT_EQ(label.ToolTip(), "A theme with its own icons, ringtones and a long description of them");
    label.SetBounds(-5, 10, 1, 1);
    EXPECT_EQ(label.ToolTip(), "A theme with its own icons, ringtones and a long description of them");
    label.SetBounds(2, 75, 1, 1);
    EXPECT_NE(label.ToolTip(), "") << "cut off at the bottom";
    label.SetBounds(2, 10, 1, 1);
    label.SetText("");
    EXPECT_EQ(label.ToolTip(), "");
}

// The label is exactly as large as its text: the text's ink reaches both of its edges, a longer
// text makes a wider label, and the label's width is the sum of its parts'.
TEST_F(LabelTest, SizesItselfToItsTextAtItsPlace) {
    Label label(&parent, "label");
    label.SetBounds(5, 6, 1, 1);
    label.SetText("Hi");
    const int shortWidth = label.Width();
    label.SetText("Download &folder");
    EXPECT_EQ(label.Left(), 5);
    EXPECT_EQ(label.Top(), 6);
    EXPECT_GT(label.Width(), shortWidth);
    EXPECT_NEAR(label.Width(), WidthOf("Download ") + WidthOf("folder"), 1);
    const Image shown = uitest::Capture(label);
    ASSERT_EQ(shown.width, label.Width());
    ASSERT_EQ(shown.height, label.Height());
    int firstInk = shown.width;
    int lastInk = -1;
    for (int x = 0; x < shown.width; ++x)
        if (InkBetween(shown, x, x + 1) > 0) {
            firstInk = std::min(firstInk, x);
            lastInk = x;
        }
    EXPECT_LT(firstInk, 3) << "the text does not start at the left edge";
    // Within an eighth of the width: Wine's GDI draws Tahoma's glyphs a little tighter than it
    // measures them (ink to 76 of 85 pixels here).
    EXPECT_GE(lastInk, shown.width * 7 / 8) << "the text ends short of the right edge, width " << shown.width;

    // Bold text is never narrower (Windows' bold Tahoma is wider; Qt's emboldened stand-in keeps
    // the advances).
    const int plainWidth = label.Width();
    label.SetBold(true);
    EXPECT_TRUE(label.Bold());
    EXPECT_GE(label.Width(), plainWidth);
    const int boldWidth = label.Width();

    label.SetPosition(20, 30);  // moves, keeps its size
    EXPECT_EQ(label.Left(), 20);
    EXPECT_EQ(label.Top(), 30);
    EXPECT_EQ(label.Width(), boldWidth);
}

// Bold must mean heavier strokes, not merely wider spacing.
TEST_F(LabelTest, BoldTextCarriesMoreInk) {
    const std::string text = "Blackberry OTA downloader";
    const long regular = Ink(Render(text, true));
    const long bold = Ink(Render(text, true, true));
    EXPECT_GE(bold, regular * 11 / 10) << "regular " << regular << ", bold " << bold;
}

// Tahoma's line (usWinAscent 2049 + usWinDescent 423 per 2048-unit em) is 1.2 em: 11-pixel text
// takes a 13-pixel line, and an 18-pixel cell holds the largest font whose line fits.
TEST_F(LabelTest, TahomaCellsAreAFifthTallerThanTheirCharacters) {
    if (DefaultFamily() != "Tahoma") GTEST_SKIP() << "no Tahoma face here: " << DefaultFamily();
    Label label(&parent, "label");
    label.SetText("Pocket Weather");
    EXPECT_EQ(label.Height(), 13);
    const int elevenPixelWidth = label.Width();
    label.SetCellHeight(18);
    EXPECT_EQ(label.Height(), 18);
    EXPECT_GT(label.Width(), elevenPixelWidth);
    label.SetCharHeight(11);
    EXPECT_EQ(label.Height(), 13);
    EXPECT_EQ(label.Width(), elevenPixelWidth);
}

// A byte that is not UTF-8 reads back as the control draws it, U+FFFD, on every system, as the
// list's lines do.
TEST_F(LabelTest, ReadsInvalidUtf8AsTheReplacementCharacter) {
    Label label(&parent, "label");
    label.SetText("bad \xFF byte");
    EXPECT_EQ(label.Text(), "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(WidthOf("bad \xFF byte"), WidthOf("bad \xEF\xBF\xBD byte"));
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
    const char* before;     // what precedes the underlined character
    const char* character;  // the underlined character
};
void PrintTo(const MnemonicCase& row, std::ostream* out) { *out << row.name; }

class LabelMnemonic : public LabelTest, public testing::WithParamInterface<MnemonicCase> {};

// The marker takes no room, and only the marked character gains an underline: in the lower part
// of the label, between where the text before it ends and where the character ends, in the text's
// colour.
TEST_P(LabelMnemonic, UnderlinesOnlyTheMarkedCharacter) {
    const MnemonicCase& c = GetParam();
    const Image marked = Render(c.marked, true);
    const Image plain = Render(c.plain, false);
    ASSERT_EQ(marked.width, plain.width);
    ASSERT_EQ(marked.height, plain.height);
    const int left = std::string(c.before).empty() ? 0 : WidthOf(c.before);
    const int right = WidthOf(std::string(c.before) + c.character);

    int changed = 0;
    for (int y = 0; y < marked.height; ++y)
        for (int x = 0; x < marked.width; ++x) {
            if (marked.At(x, y) == plain.At(x, y)) continue;
            ++changed;
            EXPECT_GE(x, left);
            EXPECT_LT(x, right);
            EXPECT_GE(y, marked.height / 2) << "underline must lie below the baseline";
            EXPECT_LT(marked.At(x, y).g, 128) << "underline is drawn in the text colour";
        }
    EXPECT_GE(changed, right - left - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelMnemonic,
    testing::Values(MnemonicCase{"first", "&File", "File", "", "F"},
                    MnemonicCase{"middle", "Salt &Pepper", "Salt Pepper", "Salt ", "P"},
                    MnemonicCase{"after_literal_ampersand", "A && &B", "A & B", "A & ", "B"},
                    MnemonicCase{"only_first_mark", "&Xy&z", "Xyz", "", "X"}),
    [](const testing::TestParamInfo<MnemonicCase>& info) { return std::string(info.param.name); });

// A transparent label shows what lies beneath it (here a picture created before it); an opaque one
// paints the window's white.
TEST_F(LabelTest, TransparentLabelShowsThePictureBeneath) {
    Picture picture(&parent, "header");
    picture.SetBounds(0, 0, 400, 40);
    picture.SetStretch(true);
    ASSERT_TRUE(picture.SetImage(":/images/header.jpg"));
    const Image beneath = uitest::Capture(parent);
    Label label(&parent, "title");
    label.SetPosition(20, 10);
    label.SetText("Blackberry OTA downloader");
    label.SetBold(true);

    const int right = label.Left() + label.Width() - 1;
    const int bottom = label.Top() + label.Height() - 1;
    ASSERT_NE(beneath.At(right, label.Top()), kWhite) << "the header is not white where the label lies";

    Image shown = uitest::Capture(parent);
    EXPECT_EQ(shown.At(right, label.Top()), kWhite) << "an opaque label paints white";
    label.SetTransparent(true);
    shown = uitest::Capture(parent);
    EXPECT_EQ(shown.At(right, label.Top()), beneath.At(right, label.Top()));
    EXPECT_EQ(shown.At(label.Left(), bottom), beneath.At(label.Left(), bottom));
}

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
    uitest::Click(link, 3, 3);
    EXPECT_EQ(clicks, 1);
    uitest::PressMouse(link, 3, 3);
    uitest::ReleaseMouse(link, link.Width() + 20, 3);
    EXPECT_EQ(clicks, 1);
    uitest::ReleaseMouse(link, 3, 3);  // a release without its press
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(uitest::HasFocus(link)) << "a click does not give a label the focus";
}

// A focused link answers Enter (the keypad's too) and Space as a click, but not with a modifier.
TEST_F(LinkTest, ALinkAnswersEnterAndSpace) {
    link.SetLink(true);
    ASSERT_TRUE(link.IsLink());
    link.SetFocus();
    ASSERT_TRUE(uitest::HasFocus(link));
    uitest::PressKey(link, uitest::Key::Enter);
    uitest::PressKey(link, uitest::Key::Space);
    uitest::PressKey(link, uitest::Key::KeypadEnter);
    EXPECT_EQ(clicks, 3);
    uitest::PressKey(link, uitest::Key::Enter, uitest::kControl);
    uitest::PressKey(link, uitest::Key::Space, uitest::kShift);
    uitest::PressKey(link, uitest::Key::A);
    EXPECT_EQ(clicks, 3);
}

// The focus frame is drawn only while the link has the focus.
TEST_F(LinkTest, ShowsAFocusFrameWhileFocused) {
    link.SetLink(true);
    const Image unfocused = uitest::Capture(link);
    link.SetFocus();
    ASSERT_TRUE(uitest::HasFocus(link));
    const Image focused = uitest::Capture(link);
    EXPECT_TRUE(unfocused.AllAre(0, 0, unfocused.width, 1, kWhite));
    EXPECT_FALSE(focused.AllAre(0, 0, focused.width, 1, kWhite));
}

}  // namespace
}  // namespace platform::ui

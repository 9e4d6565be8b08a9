#include "platform/ui/memo.h"

#include "platform/ui/button.h"
#include "platform/ui/form.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform::ui {
namespace {

using Lines = std::vector<std::string>;

using uitest::WaitUntilShown;

TEST(Memo, HoldsExactlyTheLinesAdded) {
    Form parent("parent");
    Memo memo(&parent, "memo");
    EXPECT_EQ(memo.Count(), 0);
    EXPECT_EQ(memo.Lines(), Lines{});
    EXPECT_EQ(memo.Line(0), "");

    memo.Add("");  // an empty first line still counts
    memo.Add("theme.cod");
    // Every kind of line break becomes a space: LF, CR LF, and the line and paragraph separators.
    memo.Add("two\nlines\r\nand\xE2\x80\xA8more\xE2\x80\xA9" "end");
    EXPECT_EQ(memo.Count(), 3);
    EXPECT_EQ(memo.Lines(), (Lines{"", "theme.cod", "two lines  and more end"}));
    EXPECT_EQ(memo.Line(1), "theme.cod");
    EXPECT_EQ(memo.Line(3), "");
    EXPECT_EQ(memo.Line(-1), "");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(uitest::ShownLines(memo), (Lines{"", "theme.cod", "two lines  and more end"}));

    // Lines already shown and lines still on their way read back as one list.
    memo.Add("after");
    EXPECT_EQ(memo.Count(), 4);
    EXPECT_EQ(memo.Line(2), "two lines  and more end");
    EXPECT_EQ(memo.Line(3), "after");
    EXPECT_EQ(memo.Lines(), (Lines{"", "theme.cod", "two lines  and more end", "after"}));
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(uitest::ShownLines(memo), (Lines{"", "theme.cod", "two lines  and more end", "after"}));

    memo.Add("dropped before it is shown");
    memo.Clear();
    EXPECT_EQ(memo.Count(), 0);
    EXPECT_EQ(memo.Lines(), Lines{});
    memo.Add("\xC3\x9Cn\xC3\xAF" "code-1.cod");
    EXPECT_EQ(memo.Lines(), Lines{"\xC3\x9Cn\xC3\xAF" "code-1.cod"});
    ASSERT_TRUE(WaitUntilShown(memo));
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    EXPECT_EQ(uitest::ShownLines(memo), Lines{"\xC3\x9Cn\xC3\xAF" "code-1.cod"}) << "a cleared line came back";
}

// A byte that is not UTF-8 reads back as the control shows it: U+FFFD.
TEST(Memo, ReadsInvalidUtf8AsTheReplacementCharacter) {
    Form parent("parent");
    Memo memo(&parent, "memo");
    memo.Add("bad \xFF byte");
    EXPECT_EQ(memo.Line(0), "bad \xEF\xBF\xBD byte");
    ASSERT_TRUE(WaitUntilShown(memo));
}

// Grey text on white: the list reads as a report, not as a field. The focus is on another control,
// as the caret of a focused list is drawn in black.
TEST(Memo, DrawsGreyTextOnWhite) {
    Form parent("parent");
    parent.SetClientSize(200, 160);
    Memo memo(&parent, "memo");
    memo.SetBounds(0, 0, 150, 140);
    Button other(&parent, "other");
    other.SetBounds(155, 0, 40, 20);
    parent.Show();
    other.SetFocus();
    for (int i = 0; i < 10; ++i) memo.Add("file-" + std::to_string(i) + ".cod");
    ASSERT_TRUE(WaitUntilShown(memo));
    const uitest::Image image = uitest::Capture(memo);
    // The text's solid pixels are the grey (to a step of rounding where it is smoothed); none is
    // darker.
    int greys = 0;
    int darkest = 255;
    for (const Rgb& pixel : image.pixels) {
        if (pixel.r == pixel.g && pixel.g == pixel.b && std::abs(pixel.r - 109) <= 2) ++greys;
        darkest = std::min({darkest, pixel.r, pixel.g, pixel.b});
    }
    EXPECT_GT(greys, 20) << "no text drawn in the grey";
    EXPECT_GE(darkest, 107) << "text darker than the grey";
    EXPECT_LE(darkest, 111) << "no text drawn in the grey";
    EXPECT_EQ(image.At(image.width / 2, 0), (Rgb{255, 255, 255}));
}

// The list follows new lines while it shows its last one. Scrolled back, it stays where the user
// put it however many lines come, and it follows again once scrolled back to the end.
TEST(Memo, FollowsNewLinesOnlyWhileScrolledToTheEnd) {
    Form parent("parent");
    parent.SetClientSize(200, 100);
    Memo memo(&parent, "memo");
    memo.SetBounds(0, 0, 150, 60);
    ASSERT_TRUE(uitest::ShowActive(parent));
    const auto addLines = [&](int count) {
        for (int i = 0; i < count; ++i) memo.Add("file-" + std::to_string(memo.Count()) + ".cod");
        return WaitUntilShown(memo);
    };
    ASSERT_TRUE(addLines(40));
    EXPECT_EQ(uitest::LastLineInView(memo), 39);

    uitest::Click(memo, 5, 5);
    uitest::PressKey(memo, uitest::Key::Home, uitest::kControl);
    ASSERT_EQ(uitest::FirstLineInView(memo), 0);
    ASSERT_TRUE(addLines(1));
    ASSERT_TRUE(addLines(30));
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    EXPECT_EQ(uitest::FirstLineInView(memo), 0) << "the list jumped away from the lines being read";

    // A page up from the end is not the end either.
    uitest::PressKey(memo, uitest::Key::End, uitest::kControl);
    ASSERT_EQ(uitest::LastLineInView(memo), 70);
    uitest::PressKey(memo, uitest::Key::PageUp);
    const int reading = uitest::FirstLineInView(memo);
    ASSERT_LT(uitest::LastLineInView(memo), 70);
    ASSERT_TRUE(addLines(5));
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    EXPECT_EQ(uitest::FirstLineInView(memo), reading);

    uitest::PressKey(memo, uitest::Key::End, uitest::kControl);
    ASSERT_EQ(uitest::LastLineInView(memo), 75);
    ASSERT_TRUE(addLines(1));
    EXPECT_EQ(uitest::LastLineInView(memo), 76);
    ASSERT_TRUE(addLines(20));
    EXPECT_EQ(uitest::LastLineInView(memo), 96);
}

// Lines that trickle in, one per turn of the event loop as a download's lines do, are painted at
// most once a frame (16 ms), not once a line. The list starts empty, so that each edit is quick
// and a paint per line would show.
TEST(Memo, LinesTricklingInArePaintedOnceAFrame) {
    using Clock = std::chrono::steady_clock;
    Form parent("parent");
    parent.SetClientSize(200, 100);
    Memo memo(&parent, "memo");
    memo.SetBounds(0, 0, 150, 60);
    parent.Show();
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    uitest::PaintCounter paints(memo);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        memo.Add("trickle-" + std::to_string(i) + ".cod");
        uitest::App().ProcessMessages();
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    const auto frames = elapsed / 15 + 1;
    ASSERT_TRUE(WaitUntilShown(memo));
    ASSERT_TRUE(uitest::WaitUntil([&] { return paints.Count() > 0; })) << "the new lines were never painted";
    EXPECT_LE(paints.Count(), frames + 2) << "over " << elapsed << " ms";
    EXPECT_EQ(memo.Line(99), "trickle-99.cod");
}

// A list with a line far wider than the box, between short ones; the list has the focus.
class WideLineMemo : public testing::Test {
protected:
    WideLineMemo() {
        parent.SetClientSize(200, 140);
        memo.SetBounds(0, 0, 150, 100);
        EXPECT_TRUE(uitest::ShowActive(parent));
        memo.Add(kWide);
        memo.Add("short-1.cod");
        memo.Add("short-2.cod");
        EXPECT_TRUE(WaitUntilShown(memo));
        uitest::Click(memo, 5, 5);
    }
    static inline const std::string kWide =
        "Could not download http://127.0.0.1:24099/a.cod: Failed to connect to 127.0.0.1 port 24099 after 0 ms";
    static constexpr int kFirstLineY = 8;
    static constexpr int kSecondLineY = 20;
    static constexpr int kBelowTheLinesY = 75;

    Form parent{"parent"};
    Memo memo{&parent, "memo"};
};

// The line under the pointer shows whole in a tooltip when the list's edges cut it; a line wholly
// in view, or no line at all, shows none.
TEST_F(WideLineMemo, ShowsACutLineWholeInItsToolTip) {
    EXPECT_EQ(memo.ToolTipAt(5, kFirstLineY), kWide);
    EXPECT_EQ(memo.ToolTipAt(120, kFirstLineY), kWide);
    EXPECT_EQ(memo.ToolTipAt(5, kSecondLineY), "");
    EXPECT_EQ(memo.ToolTipAt(5, kBelowTheLinesY), "");
    EXPECT_EQ(memo.ToolTipAt(-5, kFirstLineY), "");

    // Scrolled to the end of the wide line, the short ones are cut off at the left.
    uitest::PressKey(memo, uitest::Key::End);
    EXPECT_EQ(memo.ToolTipAt(5, kSecondLineY), "short-1.cod");
}

// Left and Right scroll sideways, Home and End to the lines' start and end; the lines in view
// stay the same.
TEST_F(WideLineMemo, ArrowKeysScrollSideways) {
    ASSERT_EQ(uitest::SidewaysScroll(memo), 0);
    uitest::PressKey(memo, uitest::Key::Right);
    const int one = uitest::SidewaysScroll(memo);
    EXPECT_GT(one, 0);
    uitest::PressKey(memo, uitest::Key::Right);
    const int two = uitest::SidewaysScroll(memo);
    EXPECT_GT(two, one);
    uitest::PressKey(memo, uitest::Key::Left);
    EXPECT_LT(uitest::SidewaysScroll(memo), two);
    uitest::PressKey(memo, uitest::Key::End);
    const int end = uitest::SidewaysScroll(memo);
    EXPECT_GT(end, one);
    uitest::PressKey(memo, uitest::Key::Right);
    EXPECT_EQ(uitest::SidewaysScroll(memo), end);
    uitest::PressKey(memo, uitest::Key::Home);
    EXPECT_EQ(uitest::SidewaysScroll(memo), 0);
    uitest::PressKey(memo, uitest::Key::Left);
    EXPECT_EQ(uitest::SidewaysScroll(memo), 0);
    EXPECT_EQ(uitest::FirstLineInView(memo), 0);
    EXPECT_EQ(memo.Count(), 3);
}

// Ctrl+C copies the selection; with nothing selected, every line, one per line.
TEST_F(WideLineMemo, CopiesTheSelectionOrEveryLine) {
    uitest::ClearClipboard();
    uitest::PressKey(memo, uitest::Key::C, uitest::kControl);
    EXPECT_EQ(uitest::ClipboardText(), kWide + "\nshort-1.cod\nshort-2.cod");

    uitest::PressKey(memo, uitest::Key::Home, uitest::kControl);
    uitest::PressKey(memo, uitest::Key::End, uitest::kShift);
    uitest::ClearClipboard();
    uitest::PressKey(memo, uitest::Key::C, uitest::kControl);
    EXPECT_EQ(uitest::ClipboardText(), kWide);
    EXPECT_EQ(memo.CopiedText("\n"), kWide);
}

}  // namespace
}  // namespace platform::ui

/*
 * Checks how a progress bar clamps its position, turns it into filled pixels and repaints. The
 * table-driven cases read the bar's numbers without showing a window. The painting fixture lays
 * the bar over a stretched green picture, shows the form and compares captured pixels, so its
 * tests start from a visible bar with the default range of 0 to 100. The repaint test lets queued
 * events finish before it starts counting, because it expects a count of zero.
 */
#include "platform/ui/progress_bar.h"

#include "bitmap_file.h"
#include "platform/ui/form.h"
#include "platform/ui/picture.h"
#include "support/temp_folder.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <climits>

namespace platform::ui {
namespace {

// The name also becomes part of the generated test's name, so it must be unique in the table and
// hold only letters, digits and underscores.
struct RangeCase {
    const char* name;
    int min, max, position;  // applied in this order
    int expectedPosition;
    int expectedFill;  // of an inner width of 100 pixels
};
// Without this, GoogleTest would print a failing row as raw bytes.
void PrintTo(const RangeCase& row, std::ostream* out) { *out << row.name; }

class ProgressBarRange : public testing::TestWithParam<RangeCase> {};

TEST_P(ProgressBarRange, KeepsPositionInRangeAndFillsInProportion) {
    const RangeCase& c = GetParam();
    Form parent("parent");
    ProgressBar bar(&parent, "bar");
    // A width of 102 leaves 100 pixels between the one-pixel frame lines, so the expected fill
    // reads as a percentage.
    bar.SetBounds(0, 0, 102, 10);
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.Position(), c.expectedPosition);
    EXPECT_EQ(bar.FilledWidth(), c.expectedFill);
}

// The fill is the position's share of the range, rounded down: negative_range is 20 steps of 40,
// so 50 pixels, and large_counts is one step short of full, so 99. An empty or inverted range pins
// the position to min and fills nothing, so 7 in the range 10 to 5 becomes 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBarRange,
    testing::Values(RangeCase{"within", 0, 100, 40, 40, 40}, RangeCase{"above_max", 0, 100, 150, 100, 100},
                    RangeCase{"below_min", 10, 110, 5, 10, 0}, RangeCase{"negative_range", -50, -10, -30, -30, 50},
                    RangeCase{"negative_position", 0, 100, -7, 0, 0},
                    // The full int range: differences overflow 32 bits.
                    RangeCase{"full_range_middle", INT_MIN, INT_MAX, 0, 0, 50},
                    RangeCase{"full_range_end", INT_MIN, INT_MAX, INT_MAX, INT_MAX, 100},
                    RangeCase{"large_counts", 0, INT_MAX, INT_MAX - 1, INT_MAX - 1, 99},
                    RangeCase{"empty_range", 10, 10, 50, 10, 0}, RangeCase{"inverted_range", 10, 5, 7, 10, 0}),
    [](const testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

TEST(ProgressBar, StartsEmptyOverHundredAndLowerMaxPullsPositionDown) {
    Form parent("parent");
    ProgressBar bar(&parent, "bar");
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);

    bar.SetPosition(80);
    bar.SetMax(50);
    EXPECT_EQ(bar.Position(), 50);
    bar.SetMax(100);  // raising it again does not restore the old position
    EXPECT_EQ(bar.Position(), 50);
    bar.SetMin(70);
    EXPECT_EQ(bar.Position(), 70);
}

// A bar over a green backdrop (a picture created before it), so that what it leaves undrawn shows.
class ProgressBarPainting : public testing::Test {
protected:
    static constexpr Rgb kGreen{20, 200, 40};
    static constexpr Rgb kFrame{128, 128, 128};
    static constexpr Rgb kBar{49, 106, 197};
    static constexpr Rgb kWhite{255, 255, 255};

    ProgressBarPainting() {
        parent.SetClientSize(140, 40);
        backdrop.SetBounds(0, 0, 140, 40);
        backdrop.SetStretch(true);
        EXPECT_TRUE(backdrop.SetImage(uitest::WriteBmp(folder.path() / "green.bmp", 2, 2, kGreen)));
        bar.SetBounds(10, 10, 102, 12);
        parent.Show();
    }

    uitest::Image Shown() { return uitest::Capture(parent); }

    testsupport::TempFolder folder;
    Form parent{"parent"};
    Picture backdrop{&parent, "backdrop"};
    ProgressBar bar{&parent, "bar"};
};

TEST_F(ProgressBarPainting, DrawsNothingWhenMaxIsNotAboveMin) {
    // Proves that the backdrop is painted at all, since the checks below rely on its green.
    ASSERT_EQ(Shown().At(5, 5), kGreen);
    // Min stays 0, so 0 makes an empty range and -5 an inverted one.
    for (int max : {0, -5}) {
        bar.SetPosition(0);
        bar.SetMax(max);
        EXPECT_TRUE(Shown().AllAre(10, 10, 112, 22, kGreen)) << "max " << max;
    }
}

TEST_F(ProgressBarPainting, DrawsAFrameAndAProportionalBar) {
    bar.SetPosition(50);
    const uitest::Image image = Shown();
    EXPECT_EQ(image.At(10, 10), kFrame);
    // The bounds are half open: the last column is 10 + 102 - 1 = 111 and the last row 10 + 12 - 1
    // = 21.
    EXPECT_EQ(image.At(111, 16), kFrame);
    EXPECT_EQ(image.At(60, 21), kFrame);
    EXPECT_EQ(image.At(9, 16), kGreen) << "nothing is drawn outside the bounds";
    EXPECT_EQ(image.At(11, 16), kBar);
    EXPECT_EQ(image.At(11 + 49, 16), kBar);  // the bar ends exactly half way
    EXPECT_EQ(image.At(11 + 50, 16), kWhite);
    EXPECT_EQ(bar.FilledWidth(), 50);
}

// A transfer reports far more often than the bar gains a pixel; only a step that shows is painted.
TEST_F(ProgressBarPainting, PaintsOnlyWhenTheBarVisiblyChanges) {
    // One inner pixel now stands for 1000 steps, so the positions up to 990 in the loop fill no
    // pixel.
    bar.SetMax(100000);
    // Paints still pending from the show and the new max must be over before counting starts.
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    uitest::PaintCounter paints(bar);
    for (int position = 0; position < 1000; position += 10) {  // less than a pixel of 100
        bar.SetPosition(position);
        uitest::App().ProcessMessages();
    }
    // Setting the max it already has must not cause a paint either.
    bar.SetMax(100000);
    ASSERT_TRUE(uitest::HandleQueuedEvents());
    EXPECT_EQ(paints.Count(), 0);
    EXPECT_EQ(bar.Position(), 990);

    bar.SetPosition(50000);
    EXPECT_TRUE(uitest::WaitUntil([&] { return paints.Count() > 0; })) << "half way was never painted";
    EXPECT_EQ(Shown().At(11 + 49, 16), kBar);
    EXPECT_EQ(Shown().At(11 + 50, 16), kWhite);

    const int paintsBefore = paints.Count();
    bar.SetMax(0);  // an empty range shows nothing at all: that is a change too
    EXPECT_TRUE(uitest::WaitUntil([&] { return paints.Count() > paintsBefore; }));
    EXPECT_TRUE(Shown().AllAre(10, 10, 112, 22, kGreen));
}

}  // namespace
}  // namespace platform::ui

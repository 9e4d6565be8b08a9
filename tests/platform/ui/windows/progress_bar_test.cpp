#include "platform/ui/progress_bar.h"

#include "platform/ui/form.h"
#include "platform/ui/picture.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>

namespace platform::ui {
namespace {

using test::Capture;

struct RangeCase {
    const char* name;
    int min, max, position;  // applied in this order
    int expectedPosition;
    int expectedFill;  // of an inner width of 100 pixels
};
void PrintTo(const RangeCase& row, std::ostream* out) { *out << row.name; }

class ProgressBarRange : public testing::TestWithParam<RangeCase> {};

TEST_P(ProgressBarRange, KeepsPositionInRangeAndFillsInProportion) {
    const RangeCase& c = GetParam();
    Form parent("parent");
    ProgressBar bar(&parent, "bar");
    bar.SetBounds(0, 0, 102, 10);
    bar.SetMin(c.min);
    bar.SetMax(c.max);
    bar.SetPosition(c.position);
    EXPECT_EQ(bar.Position(), c.expectedPosition);
    EXPECT_EQ(bar.FilledWidth(), c.expectedFill);
}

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

// A bar over a green backdrop (a picture created before it), so that what it leaves undrawn shows.
class ProgressBarPainting : public testing::Test {
protected:
    static constexpr COLORREF kGreen = RGB(20, 200, 40);

    ProgressBarPainting() {
        parent.SetClientSize(140, 40);
        backdrop.SetBounds(0, 0, 140, 40);
        backdrop.SetStretch(true);
        EXPECT_TRUE(backdrop.SetImage(GreenImageFile()));
        bar.SetBounds(10, 10, 102, 12);
        parent.Show();
    }

    // A 2 x 2 green BMP file, as the picture reads any file that is not a resource.
    static std::string GreenImageFile() {
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "ui_test_green.bmp";
        const unsigned char file[] = {
            'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                           // file header
            40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,  // info header
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
            40, 200, 20, 40, 200, 20, 0, 0, 40, 200, 20, 40, 200, 20, 0, 0};  // BGR rows, padded
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file), sizeof file);
        return path.string();
    }

    test::Image Shown() { return Capture(HwndOf(parent)); }

    Form parent{"parent"};
    Picture backdrop{&parent, "backdrop"};
    ProgressBar bar{&parent, "bar"};
};

TEST_F(ProgressBarPainting, DrawsNothingWhenMaxIsNotAboveMin) {
    ASSERT_EQ(Shown().At(5, 5), kGreen);
    for (int max : {0, -5}) {
        bar.SetPosition(0);
        bar.SetMax(max);
        EXPECT_TRUE(Shown().AllAre({10, 10, 112, 22}, kGreen)) << "max " << max;
    }
}

TEST_F(ProgressBarPainting, DrawsAFrameAndAProportionalBar) {
    bar.SetPosition(50);
    const test::Image image = Shown();
    const COLORREF frame = RGB(128, 128, 128);
    EXPECT_EQ(image.At(10, 10), frame);
    EXPECT_EQ(image.At(111, 16), frame);
    EXPECT_EQ(image.At(60, 21), frame);
    EXPECT_EQ(image.At(9, 16), kGreen) << "nothing is drawn outside the bounds";
    EXPECT_EQ(image.At(11, 16), RGB(49, 106, 197));
    EXPECT_EQ(image.At(11 + 49, 16), RGB(49, 106, 197));  // the bar ends exactly half way
    EXPECT_EQ(image.At(11 + 50, 16), RGB(255, 255, 255));
    EXPECT_EQ(bar.FilledWidth(), 50);
}

// A transfer reports far more often than the bar gains a pixel; only a step that shows is painted.
TEST_F(ProgressBarPainting, PaintsOnlyWhenTheBarVisiblyChanges) {
    bar.SetMax(100000);
    test::Settle(50);
    test::MessageCounter paints(HwndOf(bar), WM_PAINT);
    for (int position = 0; position < 1000; position += 10) {  // less than a pixel of 100
        bar.SetPosition(position);
        test::app->ProcessMessages();
    }
    bar.SetMax(100000);
    test::app->ProcessMessages();
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(bar.Position(), 990);

    bar.SetPosition(50000);
    EXPECT_TRUE(test::WaitUntil([&] { return paints.count > 0; })) << "half way was never painted";
    EXPECT_EQ(Shown().At(11 + 49, 16), RGB(49, 106, 197));
}

}  // namespace
}  // namespace platform::ui

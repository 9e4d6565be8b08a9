#include "platform/ui/progress_bar.h"

#include "platform/ui/form.h"
#include "platform/ui/qt_widget.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <climits>

namespace platform::ui {
namespace {

using detail::WidgetOf;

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

class ProgressBarPainting : public testing::Test {
protected:
    ProgressBarPainting() : bar(&parent, "bar") {
        QWidget& window = WidgetOf(parent);
        QPalette colours = window.palette();
        colours.setColor(QPalette::Window, background);
        window.setPalette(colours);
        window.setAutoFillBackground(true);
        parent.SetClientSize(140, 40);
        bar.SetBounds(10, 10, 102, 12);
        parent.Show();
    }
    QImage Grab() { return WidgetOf(parent).grab().toImage(); }

    const QColor background{20, 200, 40};
    Form parent{"parent"};
    ProgressBar bar;
};

TEST_F(ProgressBarPainting, DrawsNothingWhenMaxIsNotAboveMin) {
    for (int max : {0, -5}) {
        bar.SetPosition(0);
        bar.SetMax(max);
        EXPECT_TRUE(test::AllPixelsAre(Grab(), QRect(10, 10, 102, 12), background)) << "max " << max;
    }
}

TEST_F(ProgressBarPainting, DrawsFrameAndProportionalBar) {
    bar.SetPosition(50);
    const QImage image = Grab();
    const QColor frame = image.pixelColor(10, 10);
    const QColor filled = image.pixelColor(11 + 10, 16);
    const QColor empty = image.pixelColor(11 + 90, 16);
    EXPECT_NE(frame, background);
    EXPECT_NE(filled, background);
    EXPECT_NE(filled, empty);
    EXPECT_EQ(image.pixelColor(11 + 49, 16), filled);  // the bar ends exactly half way
    EXPECT_EQ(image.pixelColor(11 + 50, 16), empty);
    EXPECT_EQ(image.pixelColor(111, 16), frame);
}

// A transfer reports far more often than the bar gains a pixel; only a step that shows is painted.
TEST_F(ProgressBarPainting, PaintsOnlyWhenTheBarVisiblyChanges) {
    class PaintCounter : public QObject {
    public:
        int paints = 0;

    protected:
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&WidgetOf(parent)));
    bar.SetMax(100000);
    QApplication::processEvents();
    WidgetOf(bar).installEventFilter(&counter);

    for (int position = 0; position < 1000; position += 10) {  // less than a pixel of 100
        bar.SetPosition(position);
        QApplication::processEvents();
    }
    bar.SetMax(100000);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    EXPECT_EQ(bar.Position(), 990);

    bar.SetPosition(50000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << "half way was never painted";
    EXPECT_EQ(Grab().pixelColor(11 + 49, 16), Grab().pixelColor(11, 16));
    EXPECT_NE(Grab().pixelColor(11 + 50, 16), Grab().pixelColor(11, 16));

    const int paintsBefore = counter.paints;
    bar.SetMax(0);  // an empty range shows nothing at all: that is a change too
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > paintsBefore; }, 5000));
    EXPECT_TRUE(test::AllPixelsAre(Grab(), QRect(10, 10, 102, 12), background));
}

}  // namespace
}  // namespace platform::ui

#include "platform/ui/label.h"

#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/qt_widget.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include <string>

namespace platform::ui {
namespace {

using detail::CellMetricsOf;
using detail::WidgetOf;

class LabelTest : public testing::Test {
protected:
    LabelTest() {
        QPalette colours = WidgetOf(parent).palette();
        colours.setColor(QPalette::Window, Qt::white);
        WidgetOf(parent).setPalette(colours);
        parent.SetClientSize(300, 60);
        parent.Show();
    }
    QImage Render(const std::string& text, bool showAccel, bool bold = false) {
        Label label(&parent, "label");
        label.SetShowAccelChar(showAccel);
        label.SetBold(bold);
        label.SetText(text);
        return WidgetOf(label).grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    Form parent{"parent"};
};

TEST_F(LabelTest, SizesItselfToItsText) {
    Label label(&parent, "label");
    label.SetBounds(5, 6, 1, 1);
    label.SetText("Hi");
    const int shortWidth = label.Width();
    label.SetText("Download &folder");
    const QWidget& widget = WidgetOf(label);
    EXPECT_EQ(widget.pos(), QPoint(5, 6));
    EXPECT_EQ(widget.width(), QFontMetrics(widget.font()).horizontalAdvance("Download folder"));
    EXPECT_GT(widget.width(), shortWidth);
    EXPECT_EQ(widget.height(), CellMetricsOf(widget.font()).Height());

    label.SetBold(true);
    EXPECT_TRUE(widget.font().bold());
    EXPECT_EQ(widget.width(), QFontMetrics(widget.font()).horizontalAdvance("Download folder"));
}

// Bold must mean heavier strokes, not merely wider spacing.
TEST_F(LabelTest, BoldTextCarriesMoreInk) {
    const auto ink = [](const QImage& image) {
        long total = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) total += 255 - qGray(image.pixel(x, y));
        return total;
    };
    const std::string text = "Blackberry OTA downloader";
    const long regular = ink(Render(text, true));
    const long bold = ink(Render(text, true, true));
    EXPECT_GE(bold, regular * 6 / 5) << "regular " << regular << ", bold " << bold;
}

TEST_F(LabelTest, CellHeightIsTheFullLineHeight) {
    Label label(&parent, "label");
    label.SetText("Header");
    label.SetCellHeight(18);
    const QWidget& widget = WidgetOf(label);
    EXPECT_LE(widget.height(), 18);
    EXPECT_EQ(widget.height(), CellMetricsOf(widget.font()).Height());
    QFont larger = widget.font();
    larger.setPixelSize(widget.font().pixelSize() + 1);
    EXPECT_GT(CellMetricsOf(larger).Height(), 18);

    label.SetCharHeight(11);
    EXPECT_EQ(widget.font().pixelSize(), 11);
}

// Tahoma's line (usWinAscent 2049 + usWinDescent 423 per 2048-unit em) is 1.2 em, so an 18-pixel
// cell holds a 15-pixel em, as on Windows, and 11-pixel text takes a 13-pixel line.
TEST_F(LabelTest, TahomaCellsAreAFifthTallerThanTheirCharacters) {
    if (DefaultFamily() != "Tahoma") GTEST_SKIP() << "no Tahoma face here: " << DefaultFamily();
    Label label(&parent, "label");
    label.SetText("Pocket Weather");
    EXPECT_EQ(label.Height(), 13);
    label.SetCellHeight(18);
    EXPECT_EQ(WidgetOf(label).font().pixelSize(), 15);
    EXPECT_EQ(label.Height(), 18);
}

// Accents and descenders are not cut off: the label shows as much ink as the same text drawn
// with room to spare.
TEST_F(LabelTest, WholeGlyphsFitTheLabel) {
    const auto ink = [](const QImage& image) {
        long total = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) total += 255 - qGray(image.pixel(x, y));
        return total;
    };
    const QString text = QString::fromUtf8("\xc3\x89gjpqy");
    for (const int cell : {0, 18}) {
        SCOPED_TRACE(cell);
        Label label(&parent, "label");
        if (cell > 0) label.SetCellHeight(cell);
        label.SetText(text.toStdString());
        QWidget& widget = WidgetOf(label);
        const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage unclipped(widget.width(), 3 * widget.height(), QImage::Format_RGB32);
        unclipped.fill(Qt::white);
        QPainter painter(&unclipped);
        painter.setFont(widget.font());
        painter.setPen(Qt::black);
        painter.drawText(0, 2 * widget.height(), text);
        painter.end();
        EXPECT_EQ(ink(shown), ink(unclipped));
    }
}

TEST_F(LabelTest, DoubleAmpersandDrawsOneAmpersand) {
    EXPECT_EQ(Render("Salt && Pepper", true), Render("Salt & Pepper", false));
}

struct MnemonicCase {
    const char* name;
    const char* marked;    // with the marker
    const char* plain;     // the same text without it
    const char* before;    // what precedes the underlined character
    const char* character; // the underlined character
};
void PrintTo(const MnemonicCase& row, std::ostream* out) { *out << row.name; }


class LabelMnemonic : public LabelTest, public testing::WithParamInterface<MnemonicCase> {};

TEST_P(LabelMnemonic, UnderlinesOnlyTheMarkedCharacter) {
    const MnemonicCase& c = GetParam();
    const QImage marked = Render(c.marked, true);
    const QImage plain = Render(c.plain, false);
    ASSERT_EQ(marked.size(), plain.size());  // the marker takes no room

    Label probe(&parent, "probe");
    const QFontMetrics metrics(WidgetOf(probe).font());
    const int left = metrics.horizontalAdvance(QString::fromUtf8(c.before));
    const int right = left + metrics.horizontalAdvance(QString::fromUtf8(c.character));
    int changed = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) {
            if (marked.pixel(x, y) == plain.pixel(x, y)) continue;
            ++changed;
            EXPECT_GE(x, left);
            EXPECT_LT(x, right);
            EXPECT_GT(y, metrics.ascent() - 1) << "underline must lie below the baseline";
            EXPECT_LT(qGray(marked.pixel(x, y)), 128) << "underline is drawn in the text colour";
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

TEST_F(LabelTest, ClickNeedsPressAndReleaseOverTheLabel) {
    Label label(&parent, "link");
    label.SetText("www.example.com");
    int clicks = 0;
    label.OnClick = [&](Label& clicked) {
        EXPECT_EQ(&clicked, &label);
        ++clicks;
    };
    QWidget& widget = WidgetOf(label);
    QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(widget.width() + 20, 3));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(widget.focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace platform::ui

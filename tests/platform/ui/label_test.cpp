#include "platform/ui/label.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QTest>

#include <string>

namespace platform::ui {
namespace {

class LabelTest : public testing::Test {
protected:
    LabelTest() {
        QPalette colours = parent.palette();
        colours.setColor(QPalette::Window, Qt::white);
        parent.setPalette(colours);
        parent.resize(300, 60);
        parent.show();
    }
    QImage Render(const std::string& text, bool showAccel) {
        Label label(&parent, "label");
        label.SetShowAccelChar(showAccel);
        label.SetText(text);
        return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QWidget parent;
};

TEST_F(LabelTest, SizesItselfToItsText) {
    Label label(&parent, "label");
    label.SetBounds(5, 6, 1, 1);
    label.SetText("Hi");
    const int shortWidth = label.width();
    label.SetText("Download &folder");
    EXPECT_EQ(label.pos(), QPoint(5, 6));
    EXPECT_EQ(label.width(), QFontMetrics(label.font()).horizontalAdvance("Download folder"));
    EXPECT_GT(label.width(), shortWidth);
    EXPECT_EQ(label.height(), QFontMetrics(label.font()).height());

    const int regularWidth = label.width();
    label.SetBold(true);
    EXPECT_EQ(label.width(), QFontMetrics(label.font()).horizontalAdvance("Download folder"));
    EXPECT_NE(label.width(), regularWidth);
}

TEST_F(LabelTest, CellHeightIsTheFullLineHeight) {
    Label label(&parent, "label");
    label.SetText("Header");
    label.SetCellHeight(18);
    EXPECT_LE(label.height(), 18);
    QFont larger = label.font();
    larger.setPixelSize(label.font().pixelSize() + 1);
    EXPECT_GT(QFontMetrics(larger).height(), 18);

    label.SetCharHeight(11);
    EXPECT_EQ(label.font().pixelSize(), 11);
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
    const QFontMetrics metrics(probe.font());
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
    QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(clicks, 1);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(label.width() + 20, 3));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(label.focusPolicy(), Qt::NoFocus);
}

}  // namespace
}  // namespace platform::ui

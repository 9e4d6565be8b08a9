#include "platform/ui/memo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

using Lines = std::vector<std::string>;

TEST(Memo, HoldsExactlyTheLinesAdded) {
    QWidget parent;
    Memo memo(&parent, "memo");
    EXPECT_EQ(memo.Count(), 0);
    EXPECT_EQ(memo.Lines(), Lines{});
    EXPECT_EQ(memo.Line(0), "");

    memo.Add("");  // an empty first line still counts
    memo.Add("theme.cod");
    memo.Add("two\nlines");
    EXPECT_EQ(memo.Count(), 3);
    EXPECT_EQ(memo.Lines(), (Lines{"", "theme.cod", "two lines"}));
    EXPECT_EQ(memo.Line(1), "theme.cod");
    EXPECT_EQ(memo.Line(3), "");

    memo.Clear();
    EXPECT_EQ(memo.Count(), 0);
    memo.Add("Ünïcode-1.cod");
    EXPECT_EQ(memo.Lines(), Lines{"Ünïcode-1.cod"});
}

// The list is always disabled; its text must still read clearly: Windows' grey text on white.
TEST(Memo, DisabledListIsGreyTextOnWhite) {
    QWidget parent;
    Memo memo(&parent, "memo");
    ASSERT_FALSE(memo.isEnabled());
    EXPECT_EQ(memo.palette().color(QPalette::Text), QColor(109, 109, 109));
    EXPECT_EQ(memo.palette().color(QPalette::Base), QColor(Qt::white));
}

class ShownMemo : public testing::Test {
protected:
    ShownMemo() : memo(&parent, "memo") {
        parent.resize(200, 100);
        memo.SetBounds(0, 0, 150, 60);
        parent.show();
        parent.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&parent));
        for (int i = 0; i < 300; ++i) memo.Add("file-" + std::to_string(i) + ".cod");
    }
    int ScrollValue() { return memo.verticalScrollBar()->value(); }

    QWidget parent;
    Memo memo;
};

TEST_F(ShownMemo, KeepsTheNewestLineInView) {
    QScrollBar* bar = memo.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    QTextCursor last(memo.document()->lastBlock());
    ASSERT_EQ(last.block().text(), "file-299.cod");
    const QRect where = memo.cursorRect(last);
    EXPECT_TRUE(memo.viewport()->rect().contains(where)) << where.top() << ".." << where.bottom();
}

TEST_F(ShownMemo, RefusesFocusSelectionAndScrolling) {
    EXPECT_EQ(memo.focusPolicy(), Qt::NoFocus);
    memo.setFocus();
    EXPECT_FALSE(memo.hasFocus());
    EXPECT_TRUE(memo.contextMenuPolicy() == Qt::NoContextMenu);

    QWidget* view = memo.viewport();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(view, QPoint(100, 50));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(memo.textCursor().hasSelection());

    const int before = ScrollValue();
    for (QWidget* target : {view, static_cast<QWidget*>(&memo)}) {
        const QPointF at(10, 10);
        QWheelEvent wheel(at, memo.mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
        EXPECT_EQ(ScrollValue(), before);
    }
}

}  // namespace
}  // namespace platform::ui

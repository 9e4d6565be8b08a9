#include "platform/ui/memo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

#include <memory>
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

// The list is a report, not a field: grey text on white in every state of the window.
TEST(Memo, GreyTextOnWhite) {
    QWidget parent;
    Memo memo(&parent, "memo");
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(memo.palette().color(group, QPalette::Text), QColor(109, 109, 109));
        EXPECT_EQ(memo.palette().color(group, QPalette::Base), QColor(Qt::white));
    }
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

// Every line can be reached and copied: long lines and more lines than fit included.
TEST_F(ShownMemo, ScrollsAndCopiesButTakesNoTyping) {
    memo.Add(std::string(300, 'w') + " the end of a long error line");
    QApplication::processEvents();  // the scroll bars follow the document once laid out
    QScrollBar* vertical = memo.verticalScrollBar();
    QScrollBar* horizontal = memo.horizontalScrollBar();
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_GT(horizontal->maximum(), 0);

    const int before = ScrollValue();
    const QPointF at(10, 10);
    QWheelEvent wheel(at, memo.mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo.viewport(), &wheel);
    EXPECT_LT(ScrollValue(), before);

    QTest::mouseClick(memo.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(memo.hasFocus());
    QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ScrollValue(), 0);
    QTest::keyClick(&memo, Qt::Key_X);
    QTest::keyClick(&memo, Qt::Key_Delete);
    EXPECT_EQ(memo.Count(), 301);
    EXPECT_EQ(memo.Line(0), "file-0.cod");

    QTest::keyClick(&memo, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(&memo, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("file-0.cod\nfile-1.cod\n")) << copied.left(40).toStdString();
    EXPECT_TRUE(copied.endsWith("the end of a long error line"));

    std::unique_ptr<QMenu> menu(memo.createStandardContextMenu());
    QStringList actions;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) actions << action->text().remove('&').section('\t', 0, 0);
    }
    EXPECT_TRUE(actions.contains("Copy")) << actions.join(", ").toStdString();
    EXPECT_FALSE(actions.contains("Paste"));
    EXPECT_NE(memo.contextMenuPolicy(), Qt::NoContextMenu);
}

}  // namespace
}  // namespace platform::ui

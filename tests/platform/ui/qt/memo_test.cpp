#include "platform/ui/memo.h"

#include "platform/ui/form.h"
#include "platform/ui/qt/qt_widget.h"
#include "ui_probe.h"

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

using detail::WidgetOf;

using uitest::WaitUntilShown;

// The list is a report, not a field: grey text on white in every state of the window.
TEST(Memo, GreyTextOnWhite) {
    Form parent("parent");
    Memo memo(&parent, "memo");
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(WidgetOf(memo).palette().color(group, QPalette::Text), QColor(109, 109, 109));
        EXPECT_EQ(WidgetOf(memo).palette().color(group, QPalette::Base), QColor(Qt::white));
    }
}

class ShownMemo : public testing::Test {
protected:
    ShownMemo() : memo(&parent, "memo"), text(WidgetOf(memo)) {
        parent.SetClientSize(200, 100);
        memo.SetBounds(0, 0, 150, 60);
        parent.Show();
        WidgetOf(parent).activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&WidgetOf(parent), testsupport::kHangMilliseconds));
        for (int i = 0; i < 300; ++i) memo.Add("file-" + std::to_string(i) + ".cod");
        EXPECT_TRUE(WaitUntilShown(memo));
    }
    int ScrollValue() { return text.verticalScrollBar()->value(); }

    Form parent{"parent"};
    Memo memo;
    QPlainTextEdit& text;
};

TEST_F(ShownMemo, KeepsTheNewestLineInView) {
    QScrollBar* bar = text.verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    QTextCursor last(text.document()->lastBlock());
    ASSERT_EQ(last.block().text(), "file-299.cod");
    const QRect where = text.cursorRect(last);
    EXPECT_TRUE(text.viewport()->rect().contains(where)) << where.top() << ".." << where.bottom();
}

// Every line can be reached and copied: long lines and more lines than fit included.
TEST_F(ShownMemo, ScrollsAndCopiesButTakesNoTyping) {
    memo.Add(std::string(300, 'w') + " the end of a long error line");
    ASSERT_TRUE(WaitUntilShown(memo));
    QApplication::processEvents();  // the scroll bars follow the document once laid out
    QScrollBar* vertical = text.verticalScrollBar();
    QScrollBar* horizontal = text.horizontalScrollBar();
    EXPECT_TRUE(vertical->isVisible());
    EXPECT_TRUE(horizontal->isVisible());
    EXPECT_GT(horizontal->maximum(), 0);

    const int before = ScrollValue();
    const QPointF at(10, 10);
    QWheelEvent wheel(at, text.mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(text.viewport(), &wheel);
    EXPECT_LT(ScrollValue(), before);

    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(text.hasFocus());
    QTest::keyClick(&text, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ScrollValue(), 0);
    QTest::keyClick(&text, Qt::Key_X);
    QTest::keyClick(&text, Qt::Key_Delete);
    EXPECT_EQ(memo.Count(), 301);
    EXPECT_EQ(memo.Line(0), "file-0.cod");
    EXPECT_EQ(text.document()->blockCount(), 301);
    EXPECT_EQ(text.document()->firstBlock().text(), "file-0.cod");

    QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
    QApplication::clipboard()->clear();
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("file-0.cod\nfile-1.cod\n")) << copied.left(40).toStdString();
    EXPECT_TRUE(copied.endsWith("the end of a long error line"));

    std::unique_ptr<QMenu> menu(text.createStandardContextMenu());
    QStringList actions;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) actions << action->text().remove('&').section('\t', 0, 0);
    }
    EXPECT_TRUE(actions.contains("Copy")) << actions.join(", ").toStdString();
    EXPECT_FALSE(actions.contains("Paste"));
    EXPECT_NE(text.contextMenuPolicy(), Qt::NoContextMenu);
}

// Adding a line leaves the document alone: a burst of lines reaches it in one edit.
TEST_F(ShownMemo, ABurstOfLinesReachesTheDocumentInOneEdit) {
    int edits = 0;
    QObject::connect(text.document(), &QTextDocument::contentsChange, [&] { ++edits; });
    for (int i = 0; i < 200; ++i) memo.Add("more-" + std::to_string(i) + ".cod");
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(memo.Count(), 500);
    EXPECT_EQ(memo.Line(499), "more-199.cod");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(text.verticalScrollBar()->value(), text.verticalScrollBar()->maximum());
}

}  // namespace
}  // namespace platform::ui

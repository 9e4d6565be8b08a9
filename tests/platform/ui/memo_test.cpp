#include "platform/ui/memo.h"

#include "platform/ui/form.h"
#include "platform/ui/qt_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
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
using Lines = std::vector<std::string>;

// The lines the list shows: its document, once every added line has reached it.
Lines Shown(const Memo& memo) {
    Lines lines;
    const QTextDocument& document = *WidgetOf(memo).document();
    if (memo.Count() == 0 && document.isEmpty()) return lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines.push_back(block.text().toStdString());
    return lines;
}

// Handles events until the list shows every line added; false when a deadline passes first.
bool WaitUntilShown(const Memo& memo) {
    return QTest::qWaitFor([&] { return Shown(memo) == memo.Lines(); }, 5000);
}

TEST(Memo, HoldsExactlyTheLinesAdded) {
    Form parent("parent");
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
    EXPECT_EQ(memo.Line(-1), "");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(Shown(memo), (Lines{"", "theme.cod", "two lines"}));

    // Lines already shown and lines still on their way read back as one list.
    memo.Add("after");
    EXPECT_EQ(memo.Count(), 4);
    EXPECT_EQ(memo.Line(2), "two lines");
    EXPECT_EQ(memo.Line(3), "after");
    EXPECT_EQ(memo.Lines(), (Lines{"", "theme.cod", "two lines", "after"}));
    ASSERT_TRUE(WaitUntilShown(memo));

    memo.Add("dropped before it is shown");
    memo.Clear();
    EXPECT_EQ(memo.Count(), 0);
    EXPECT_EQ(memo.Lines(), Lines{});
    memo.Add("Ünïcode-1.cod");
    EXPECT_EQ(memo.Lines(), Lines{"Ünïcode-1.cod"});
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(Shown(memo), Lines{"Ünïcode-1.cod"});
}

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
        EXPECT_TRUE(QTest::qWaitForWindowActive(&WidgetOf(parent)));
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

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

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

// Lines that trickle in, one per turn of the event loop as a download's lines do, are painted at
// most once a frame (16 ms), not once a line.
TEST_F(ShownMemo, LinesTricklingInArePaintedOnceAFrame) {
    QApplication::processEvents();
    PaintCounter counter(*text.viewport());
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 300; ++i) {
        memo.Add("trickle-" + std::to_string(i) + ".cod");
        QApplication::processEvents();
    }
    const qint64 frames = elapsed.elapsed() / 15 + 1;
    ASSERT_TRUE(WaitUntilShown(memo));
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 5000)) << "the new lines were never painted";
    EXPECT_LE(counter.paints, frames + 2) << "over " << elapsed.elapsed() << " ms";
    EXPECT_EQ(memo.Line(599), "trickle-299.cod");
}

}  // namespace
}  // namespace platform::ui

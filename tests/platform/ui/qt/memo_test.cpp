/*
 * Checks the memo's Qt side: its colours, scrolling, copying, context menu, tooltips,
 * accessibility and batched updates. Most tests share a fixture that shows a small form with a
 * 300-line memo and keeps a reference to the text widget behind it. Lines added to the memo reach
 * that widget's document later, when events are handled, so a test that adds lines waits with
 * WaitUntilShown before it looks at the document or the view. Input is simulated by key, mouse,
 * wheel and help events sent to the widget or its viewport.
 */
#include "platform/ui/memo.h"

#include "platform/ui/form.h"
#include "platform/ui/qt/qt_widget.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolTip>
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

// The members are built in declaration order: the form first, then the memo on it, then the
// reference to the memo's widget. Reordering them would bind the reference before the memo exists.
class ShownMemo : public testing::Test {
protected:
    ShownMemo() : memo(&parent, "memo"), text(WidgetOf(memo)) {
        parent.SetClientSize(200, 100);
        memo.SetBounds(0, 0, 150, 60);
        parent.Show();
        // Key events and focus need an active window, so the fixture waits for activation before
        // any test runs.
        WidgetOf(parent).activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&WidgetOf(parent), testsupport::kHangMilliseconds));
        // Far more lines than 60 pixels can hold, so that the vertical scroll bar has a range.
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
    // The rectangle is in viewport coordinates, so it can be compared with the viewport's own
    // rectangle.
    const QRect where = text.cursorRect(last);
    EXPECT_TRUE(text.viewport()->rect().contains(where)) << where.top() << ".." << where.bottom();
}

// Every line can be reached and copied: long lines and more lines than fit included.
TEST_F(ShownMemo, ScrollsAndCopiesButTakesNoTyping) {
    // 300 wide letters overflow the 150-pixel memo, which gives the horizontal scroll bar a range.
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
    // An angle delta of 360 is three wheel notches of 120; a positive value scrolls up, towards
    // smaller scroll values.
    QWheelEvent wheel(at, text.mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(text.viewport(), &wheel);
    EXPECT_LT(ScrollValue(), before);

    // The click moves the focus to the list, which the keys below depend on.
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(text.hasFocus());
    QTest::keyClick(&text, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ScrollValue(), 0);
    // With the caret at the start of the document, an editable control would insert x and then
    // delete a character of the first line. The memo's 301 lines (300 from the fixture and the
    // long one) and the document's blocks must both stay as they were.
    QTest::keyClick(&text, Qt::Key_X);
    QTest::keyClick(&text, Qt::Key_Delete);
    EXPECT_EQ(memo.Count(), 301);
    EXPECT_EQ(memo.Line(0), "file-0.cod");
    EXPECT_EQ(text.document()->blockCount(), 301);
    EXPECT_EQ(text.document()->firstBlock().text(), "file-0.cod");

    QTest::keyClick(&text, Qt::Key_A, Qt::ControlModifier);
    // Emptied first, so that text left from an earlier copy cannot satisfy the checks.
    QApplication::clipboard()->clear();
    QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("file-0.cod\nfile-1.cod\n")) << copied.left(40).toStdString();
    EXPECT_TRUE(copied.endsWith("the end of a long error line"));

    EXPECT_NE(text.contextMenuPolicy(), Qt::NoContextMenu);
}

// The menu the list shows for a right click, its actions' texts without their markers.
QMenu* OpenContextMenu(QPlainTextEdit& text, QStringList& actions) {
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, text.viewport()->mapToGlobal(at));
    QApplication::sendEvent(text.viewport(), &event);
    auto* menu = text.findChild<QMenu*>("listMenu");
    if (menu == nullptr) return nullptr;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator()) actions << action->text().remove('&');
    }
    return menu;
}

// Copy and Select All, nothing else; Copy with nothing selected copies every line.
TEST_F(ShownMemo, ContextMenuOffersCopyAndSelectAll) {
    QStringList actions;
    QMenu* menu = OpenContextMenu(text, actions);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actions, (QStringList{"Copy", "Select All"}));
    QApplication::clipboard()->clear();
    // Nothing has been selected yet, so this trigger covers copying without a selection.
    menu->actions().at(0)->trigger();
    menu->close();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("file-0.cod\nfile-1.cod\n")) << copied.left(40).toStdString();
    EXPECT_TRUE(copied.endsWith("\nfile-299.cod"));

    actions.clear();
    menu = OpenContextMenu(text, actions);
    ASSERT_NE(menu, nullptr);
    menu->actions().at(1)->trigger();
    menu->close();
    // The character count includes the document's final block separator, which a selection cannot
    // cover, hence one less.
    EXPECT_EQ(text.textCursor().selectedText().size(), text.document()->characterCount() - 1);
}

// The pointer resting on a line cut off at the edge shows the whole line; on one in view, nothing.
TEST_F(ShownMemo, ToolTipShowsTheCutLineUnderThePointer) {
    const std::string wide = "Could not download http://127.0.0.1/a.cod: the server sent an HTML page, not a COD module";
    memo.Add(wide);
    ASSERT_TRUE(WaitUntilShown(memo));
    QApplication::processEvents();
    QTextCursor last(text.document()->lastBlock());
    // A cursor made from a block stands at its start, so its rectangle lies at the left edge of
    // the line; 20 pixels to the right is over the text.
    const QPoint onWide = text.cursorRect(last).center() + QPoint(20, 0);
    QHelpEvent help(QEvent::ToolTip, onWide, text.viewport()->mapToGlobal(onWide));
    QApplication::sendEvent(text.viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), wide);

    QToolTip::hideText();
    // One line height higher is the line before, file-299.cod, which fits in the view.
    const QPoint onShort = onWide - QPoint(0, text.cursorRect(last).height());
    QHelpEvent shortHelp(QEvent::ToolTip, onShort, text.viewport()->mapToGlobal(onShort));
    QApplication::sendEvent(text.viewport(), &shortHelp);
    EXPECT_NE(QToolTip::text(), "file-299.cod");
    // Qt may hide a tooltip with a short delay, so its disappearance is waited for.
    EXPECT_TRUE(uitest::WaitUntil([] { return !QToolTip::isVisible(); }));
}

// A screen reader reading by line gets a long line whole, wherever in it the caret is.
TEST_F(ShownMemo, ScreenReadersReadALongLineWhole) {
    const QString wide = QString(400, 'w') + " the end of a long error line";
    memo.Add(wide.toStdString());
    memo.Add("after.cod");
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&text);
    ASSERT_NE(list, nullptr);
    QAccessibleTextInterface* reading = list->textInterface();
    ASSERT_NE(reading, nullptr);
    // indexOf gives -1 when the line is missing; a found line starts after 0 because the fixture's
    // lines come first.
    const int start = static_cast<int>(reading->text(0, reading->characterCount()).indexOf(wide));
    ASSERT_GT(start, 0);
    for (const auto boundary : {QAccessible::LineBoundary, QAccessible::ParagraphBoundary}) {
        SCOPED_TRACE(boundary);
        int from = -1;
        int to = -1;
        // Offset 350 falls within the 400 letters, far from either end of the line, so a reader
        // that returned a shorter piece would fail here.
        const QString line = reading->textAtOffset(start + 350, boundary, &from, &to);
        EXPECT_EQ(line.trimmed(), wide);
        EXPECT_EQ(from, start);
        // Two characters before the end is still inside the last line, after.cod.
        EXPECT_EQ(reading->textAtOffset(reading->characterCount() - 2, boundary, &from, &to), "after.cod");
    }
    EXPECT_TRUE(list->text(QAccessible::Value).contains(wide));
}

// Adding a line leaves the document alone: a burst of lines reaches it in one edit.
TEST_F(ShownMemo, ABurstOfLinesReachesTheDocumentInOneEdit) {
    int edits = 0;
    // Connected after the fixture's lines were shown, so the count starts with this burst.
    QObject::connect(text.document(), &QTextDocument::contentsChange, [&] { ++edits; });
    for (int i = 0; i < 200; ++i) memo.Add("more-" + std::to_string(i) + ".cod");
    // No events have been handled since the burst began: the memo already knows its 500 lines
    // while the document is unchanged.
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(memo.Count(), 500);
    EXPECT_EQ(memo.Line(499), "more-199.cod");
    ASSERT_TRUE(WaitUntilShown(memo));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(text.verticalScrollBar()->value(), text.verticalScrollBar()->maximum());
}

}  // namespace
}  // namespace platform::ui

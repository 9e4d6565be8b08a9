/*
 * Checks on Qt that a label is large enough for its glyphs and that a cut-off label offers its
 * whole text as a tooltip. Both tests place labels on the fixture's shown form and reach the Qt
 * widget behind them through WidgetOf.
 */
#include "platform/ui/label.h"

#include "platform/ui/form.h"
#include "platform/ui/qt/qt_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <string>

namespace platform::ui {
namespace {

using detail::WidgetOf;

class QtLabelTest : public testing::Test {
protected:
    QtLabelTest() {
        parent.SetClientSize(300, 60);
        parent.Show();
    }

    Form parent{"parent"};
};

// Accents and descenders are not cut off: the label shows as much ink as the same text drawn
// with room to spare.
TEST_F(QtLabelTest, WholeGlyphsFitTheLabel) {
    // Sums the darkness of the pixels: white adds 0 and black 255, so clipped strokes lower the
    // total.
    const auto ink = [](const QImage& image) {
        long total = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) total += 255 - qGray(image.pixel(x, y));
        return total;
    };
    const QString text = QString::fromUtf8("\xc3\x89gjpqy");
    // 0 keeps the label's default font; 18 sets a cell height first.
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
        // The y given here is the baseline, so two label heights lie above it and one below,
        // enough for accents and descenders.
        painter.drawText(0, 2 * widget.height(), text);
        painter.end();
        EXPECT_EQ(ink(shown), ink(unclipped));
    }
}

// The pointer resting on a label cut off at the parent's edge shows the whole text.
TEST_F(QtLabelTest, ACutLabelShowsItsTextAsATooltip) {
    Label label(&parent, "description");
    label.SetText("A theme with a description longer than the panel it sits on");
    // Starts the label half its width before the right edge of the 300-pixel parent, so its second
    // half is cut off.
    label.SetBounds(300 - label.Width() / 2, 10, 1, 1);
    QWidget& widget = WidgetOf(label);
    // Sending the event directly avoids waiting for the hover delay.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), "A theme with a description longer than the panel it sits on");
    QToolTip::hideText();
}

}  // namespace
}  // namespace platform::ui

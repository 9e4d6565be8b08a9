#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/qt/qt_widget.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>

namespace platform::ui {
namespace {

using detail::WidgetOf;

// Waits for window-manager driven changes; fails rather than hangs.
bool WaitFor(const std::function<bool()>& done) {
    return QTest::qWaitFor(done, testsupport::kHangMilliseconds);
}

// What an X11 window manager reads before it offers maximise: the maximise button hint, and size
// hints that let the window grow (Openbox and xfwm4 drop the button when the minimum equals the
// maximum). The window never becomes smaller than designed.
void ExpectMaximisable(const QWidget& window, QSize designed) {
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_NE(window.windowHandle(), nullptr);
    const QWindow& handle = *window.windowHandle();
    EXPECT_EQ(handle.minimumSize(), designed);
    EXPECT_GT(handle.maximumSize().width(), designed.width());
    EXPECT_GT(handle.maximumSize().height(), designed.height());
}

// Typed text lands in the box and Enter leaves it as typed; the push button is never the window's
// default one, and never looks like it.
TEST(Form, TypingFillsTheEditAndButtonsAreNeverDefault) {
    Form form("main");
    Edit edit(&form, "address");
    Button button(&form, "go");
    button.SetCaption("&Go");
    ASSERT_TRUE(uitest::ShowActive(form));
    edit.SetFocus();
    QTest::keyClicks(&WidgetOf(edit), "http://x/a.jad");
    QTest::keyClick(&WidgetOf(edit), Qt::Key_Return);
    EXPECT_EQ(edit.Text(), "http://x/a.jad");
    EXPECT_FALSE(WidgetOf(button).isDefault());
    EXPECT_FALSE(WidgetOf(button).autoDefault());
}

TEST(Form, OpensCentredAtItsDesignedSizeAndOffersMaximise) {
    Form form("main");
    form.SetCaption("OTA Downloader");
    form.SetClientSize(320, 200);
    form.Show();
    QWidget& window = WidgetOf(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, testsupport::kHangMilliseconds));
    EXPECT_EQ(window.size(), QSize(320, 200));
    EXPECT_EQ(form.ClientWidth(), 320);
    EXPECT_EQ(form.ClientHeight(), 200);
    EXPECT_EQ(form.Caption(), "OTA Downloader");
    ExpectMaximisable(window, QSize(320, 200));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    const QPoint screenCentre = window.screen()->availableGeometry().center();
    const QPoint centre = window.frameGeometry().center();
    EXPECT_LE((centre - screenCentre).manhattanLength(), 8) << centre.x() << "," << centre.y();
}

// Restored from maximised, the window still lets a window manager offer maximise.
TEST(Form, RestoredItStillOffersMaximise) {
    Form form("main");
    form.SetClientSize(300, 200);
    QWidget& window = WidgetOf(form);
    form.ShowMaximized();
    ASSERT_TRUE(WaitFor([&] { return window.width() > 300 && window.height() > 200; }));
    form.ShowNormal();
    ASSERT_TRUE(WaitFor([&] { return window.size() == QSize(300, 200); }));
    ExpectMaximisable(window, QSize(300, 200));
}

// The palette the window sets whole is Qt's standard light one but for the white window, so that
// on an unthemed desktop every control looks exactly as it would without it.
TEST(Form, ItsPaletteIsTheStandardLightOneWithAWhiteWindow) {
    const QPalette standard = QApplication::style()->standardPalette();
    const QPalette light = detail::LightPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colourRole = static_cast<QPalette::ColorRole>(role);
            SCOPED_TRACE(testing::Message() << "group " << group << ", role " << role);
            const QColor expected = colourRole == QPalette::Window ? QColor(Qt::white) : standard.color(group, colourRole);
            // Compared as drawn, eight bits a channel (Qt derives some standard shades in finer steps).
            EXPECT_EQ(QColor(light.color(group, colourRole).rgba()).name(QColor::HexArgb).toStdString(),
                      QColor(expected.rgba()).name(QColor::HexArgb).toStdString());
        }
    }
    Form form("main");
    EXPECT_EQ(WidgetOf(form).palette().resolveMask(), light.resolveMask());
    EXPECT_NE(light.resolveMask(), QPalette::ResolveMask{0});
}

}  // namespace
}  // namespace platform::ui

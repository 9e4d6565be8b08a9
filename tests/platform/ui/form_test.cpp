#include "platform/ui/button.h"
#include "platform/ui/edit.h"
#include "platform/ui/form.h"
#include "platform/ui/panel.h"
#include "platform/ui/qt_widget.h"
#include "platform/ui/shape.h"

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
    return QTest::qWaitFor(done, 5000);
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

TEST(Form, EnterInAnEditDoesNotPressAButton) {
    Form form("main");
    form.SetClientSize(300, 120);
    Edit edit(&form, "address");
    edit.SetBounds(10, 10, 200, 22);
    Button button(&form, "go");
    button.SetBounds(10, 50, 80, 24);
    button.SetCaption("&Go");
    int clicks = 0;
    button.OnClick = [&](Button&) { ++clicks; };
    form.Show();
    WidgetOf(form).activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&WidgetOf(form)));
    edit.SetFocus();
    ASSERT_TRUE(WidgetOf(edit).hasFocus());

    QTest::keyClicks(&WidgetOf(edit), "http://x/a.jad");
    QTest::keyClick(&WidgetOf(edit), Qt::Key_Return);
    QTest::keyClick(&WidgetOf(edit), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(edit.Text(), "http://x/a.jad");
    EXPECT_FALSE(WidgetOf(button).isDefault());
    EXPECT_FALSE(WidgetOf(button).autoDefault());

    QTest::mouseClick(&WidgetOf(button), Qt::LeftButton);  // the button itself still works
    EXPECT_EQ(clicks, 1);
    button.SetEnabled(false);
    QTest::mouseClick(&WidgetOf(button), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.Enabled());
}

TEST(Form, CloseQueryCanKeepTheWindowOpen) {
    Form form("main");
    form.Show();
    bool allow = false;
    int asked = 0;
    form.OnCloseQuery = [&] {
        ++asked;
        return allow;
    };
    form.Close();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(WidgetOf(form).isVisible());
    allow = true;
    form.Close();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(WidgetOf(form).isVisible());
}

TEST(Form, OpensCentredAtItsDesignedSizeAndOffersMaximise) {
    Form form("main");
    form.SetCaption("OTA Downloader");
    form.SetClientSize(320, 200);
    form.Show();
    QWidget& window = WidgetOf(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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

TEST(Form, MaximisedDockedControlsFollowTheWidthAndRestoreReturns) {
    Form form("main");
    form.SetClientSize(300, 200);
    Shape backdrop(&form, "backdrop");
    backdrop.SetFillParent(true);
    Panel header(&form, "header");
    header.SetBounds(5, 0, 100, 30);
    header.SetDock(Dock::Top);
    Panel footer(&form, "footer");
    footer.SetBounds(0, 180, 300, 20);
    footer.SetDock(Dock::Bottom);
    Edit edit(&form, "address");
    edit.SetBounds(50, 60, 100, 22);
    QWidget& window = WidgetOf(form);
    const QWidget& top = WidgetOf(header);
    const QWidget& bottom = WidgetOf(footer);
    EXPECT_EQ(top.geometry(), QRect(0, 0, 300, 30));  // docked at once

    form.ShowMaximized();
    ASSERT_TRUE(WaitFor([&] { return window.width() > 300 && window.height() > 200; }));
    EXPECT_TRUE(form.IsMaximized());
    EXPECT_EQ(top.geometry(), QRect(0, 0, window.width(), 30));
    EXPECT_EQ(bottom.geometry(), QRect(0, window.height() - 20, window.width(), 20));
    EXPECT_EQ(WidgetOf(edit).geometry(), QRect(50, 60, 100, 22));
    EXPECT_EQ(WidgetOf(backdrop).geometry(), window.rect());

    form.ShowNormal();
    ASSERT_TRUE(WaitFor([&] { return window.size() == QSize(300, 200); }));
    ExpectMaximisable(window, QSize(300, 200));
    EXPECT_EQ(top.geometry(), QRect(0, 0, 300, 30));
    EXPECT_EQ(bottom.geometry(), QRect(0, 180, 300, 20));
    EXPECT_EQ(WidgetOf(backdrop).geometry(), window.rect());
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

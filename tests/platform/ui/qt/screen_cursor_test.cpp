/*
 * Checks that the busy state shows as Qt's application-wide override cursor and that one SetNormal
 * removes it.
 */
#include "platform/ui/screen_cursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

namespace platform::ui {
namespace {

TEST(ScreenCursor, BusyOverridesWithWaitCursorAndOneNormalEndsIt) {
    // Qt stacks override cursors, so one left by earlier code would spoil the null checks below.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ScreenCursor::SetBusy();
    ScreenCursor::SetBusy();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(ScreenCursor::IsBusy());

    ScreenCursor::SetNormal();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(ScreenCursor::IsBusy());
    ScreenCursor::SetNormal();  // harmless when not busy
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace platform::ui

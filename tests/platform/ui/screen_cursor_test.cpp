#include "platform/ui/screen_cursor.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// Busy twice and normal once is normal: the shell ends a busy spell with one call whatever
// started it.
TEST(ScreenCursor, BusyTwiceThenOneNormalEndsIt) {
    EXPECT_FALSE(ScreenCursor::IsBusy());
    ScreenCursor::SetBusy();
    ScreenCursor::SetBusy();
    EXPECT_TRUE(ScreenCursor::IsBusy());
    ScreenCursor::SetNormal();
    EXPECT_FALSE(ScreenCursor::IsBusy());
    ScreenCursor::SetNormal();  // harmless when not busy
    EXPECT_FALSE(ScreenCursor::IsBusy());
    ScreenCursor::SetBusy();
    EXPECT_TRUE(ScreenCursor::IsBusy());
    ScreenCursor::SetNormal();
}

}  // namespace
}  // namespace platform::ui

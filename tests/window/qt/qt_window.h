// Real Qt input for the window tests: the window made active, so that key events reach the
// focused control as they would from the keyboard.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/form.h"
#include "platform/ui/qt/qt_widget.h"
#include "support/event_wait.h"

namespace shelltest {

inline void Activate(const platform::ui::Form& window) {
    QWidget& widget = platform::ui::detail::WidgetOf(window);
    widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget, testsupport::kHangMilliseconds));
}

}  // namespace shelltest

// Waiting for a condition in tests that run the program's event loop, with a deadline.
#pragma once

#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

#include "platform/ui/application.h"

namespace testsupport {

// Handles `application`'s events until `done` holds; false when `milliseconds` passed first. A
// timer wakes the wait now and then, so a lost wake fails the test instead of hanging it.
inline bool WaitUntil(platform::ui::Application& application, const std::function<bool()>& done,
                      int milliseconds = 20000) {
    QDeadlineTimer deadline(milliseconds);
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        application.WaitForMessages();
    }
    return true;
}

}  // namespace testsupport

// Runs the widget tests inside the program's own Application, on Qt's offscreen platform.
#include "platform/net/ui_queue.h"
#include "platform/ui/application.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

namespace platform::ui::test {
Application* app = nullptr;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    platform::ui::Application application(argc, argv);
    platform::UiQueue::instance().setWakeHook(application.MakeWaker([] { platform::UiQueue::instance().pump(); }));
    platform::ui::test::app = &application;
    return RUN_ALL_TESTS();
}

// The window tests share one application object, as the program does.
#include <gtest/gtest.h>

#include "platform/net/ui_queue.h"
#include "platform/ui/application.h"
#include "window_fixture.h"

namespace shelltest {
platform::ui::Application* application = nullptr;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::Application application(argc, argv);
    platform::UiQueue::instance().setWakeHook(application.MakeWaker([] { platform::UiQueue::instance().pump(); }));
    shelltest::application = &application;
    return RUN_ALL_TESTS();
}

// The window tests share one application object, as the program does.
#include <gtest/gtest.h>

#include "platform/handoff/ui_queue.h"
#include "platform/ui/application.h"
#include "window_fixture.h"

namespace shelltest {
platform::ui::Application* application = nullptr;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::Application application(argc, argv);
    platform::UiQueue::Instance().SetWakeHook(application.MakeWaker([] { platform::UiQueue::Instance().Pump(); }));
    shelltest::application = &application;
    return RUN_ALL_TESTS();
}

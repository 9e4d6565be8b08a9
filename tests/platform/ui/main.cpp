// Runs the control tests inside the program's own Application: real widgets on Qt's offscreen
// platform, real windows under Wine.
#include "platform/handoff/ui_queue.h"
#include "platform/ui/application.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

namespace uitest {
namespace {
platform::ui::Application* app = nullptr;
}

platform::ui::Application& App() { return *app; }

}  // namespace uitest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    platform::ui::Application application(argc, argv);
    platform::UiQueue::Instance().SetWakeHook(application.MakeWaker([] { platform::UiQueue::Instance().Pump(); }));
    uitest::app = &application;
    return RUN_ALL_TESTS();
}

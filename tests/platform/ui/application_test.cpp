#include "platform/net/ui_queue.h"
#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "support/event_wait.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTimer>

#include <thread>
#include <vector>

namespace platform::ui {
namespace {

bool WaitUntil(const std::function<bool()>& done) { return testsupport::WaitUntil(*test::app, done, 10000); }

TEST(Application, WorkerCallsWakeTheWaitingUiThread) {
    const std::thread::id uiThread = std::this_thread::get_id();
    constexpr int kWorkers = 4;
    constexpr int kCallsEach = 50;
    int ran = 0;  // touched on the UI thread only
    bool allOnUiThread = true;

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kCallsEach; ++i)
                UiQueue::instance().invoke([&] {
                    allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
                    ++ran;
                });
        });

    EXPECT_TRUE(WaitUntil([&] { return ran == kWorkers * kCallsEach; })) << "ran " << ran;
    // Release any worker still blocked, so that a failure does not hang the join.
    while (ran < kWorkers * kCallsEach) UiQueue::instance().runUntil([&] { return ran == kWorkers * kCallsEach; });
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(allOnUiThread);
}

TEST(Application, UsesTahomaAtElevenPixels) {
    EXPECT_EQ(QApplication::font().pixelSize(), 11);
    // Either an installed Tahoma or Wine's compatible faces, which this machine has.
    if (QFontDatabase::families().contains("Tahoma") || QFile::exists("/usr/share/wine/fonts/tahoma.ttf")) {
        EXPECT_EQ(DefaultFamily(), "Tahoma");
    }
    EXPECT_EQ(QApplication::font().family().toStdString(), DefaultFamily());
}

}  // namespace
}  // namespace platform::ui

#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "ui_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform::ui {
namespace {

using test::app;
using test::WaitUntil;

// Calls from other threads run on the UI thread, and wake it from its wait: no timer helps here,
// WaitForMessages sleeps until the waker's message arrives.
TEST(Application, WakerRunsOnTheUiThreadWhenCalledFromOtherThreads) {
    const DWORD uiThread = GetCurrentThreadId();
    std::atomic<int> wakes{0};
    std::atomic<bool> allOnUiThread{true};
    const std::function<void()> wake = app->MakeWaker([&] {
        if (GetCurrentThreadId() != uiThread) allOnUiThread = false;
        ++wakes;
    });

    std::thread worker([&] { wake(); });
    worker.join();
    const ULONGLONG start = GetTickCount64();
    while (wakes == 0 && GetTickCount64() - start < 10000) app->WaitForMessages();
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(allOnUiThread);
}

// A burst of calls made while the UI thread is busy posts one message; a call made after the wake
// has run posts a fresh one.
TEST(Application, ABurstOfWakesRunsOnceAndALaterWakeRunsAgain) {
    std::atomic<int> wakes{0};
    const std::function<void()> wake = app->MakeWaker([&] { ++wakes; });
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) wake();
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_TRUE(WaitUntil([&] { return wakes > 0; }));
    test::Settle(100);
    EXPECT_EQ(wakes, 1);

    std::thread([&] { wake(); }).join();
    EXPECT_TRUE(WaitUntil([&] { return wakes == 2; })) << "wakes " << wakes;
}

// A call made while the wake runs (a worker queuing its event as the UI thread empties the queue)
// is not lost: the wake runs again.
TEST(Application, AWakeAskedForWhileTheWakeRunsRunsAgain) {
    int wakes = 0;
    std::function<void()> wake;
    wake = app->MakeWaker([&] {
        if (++wakes == 1) std::thread([&] { wake(); }).join();
    });
    std::thread([&] { wake(); }).join();
    EXPECT_TRUE(WaitUntil([&] { return wakes == 2; })) << "wakes " << wakes;
}

TEST(Application, RunReturnsWhenTheLastShownFormCloses) {
    Form first("first");
    Form second("second");
    first.Show();
    second.Show();
    // Closed from inside the loop, one after the other, as a user would.
    std::atomic<int> step{0};
    std::atomic<bool> returned{false};
    const std::function<void()> closeNext = app->MakeWaker([&] {
        if (step == 0) second.Close();
        if (step == 1) first.Close();
        ++step;
    });
    const DWORD uiThread = GetCurrentThreadId();
    std::thread worker([&] {
        for (int i = 0; i < 2; ++i) {
            closeNext();
            Sleep(100);
        }
        // The deadline: a loop that does not end by itself is ended, and the test fails.
        for (int i = 0; i < 100 && !returned; ++i) Sleep(100);
        if (!returned) PostThreadMessageW(uiThread, WM_QUIT, 1, 0);
    });
    const int code = app->Run();
    returned = true;
    worker.join();
    EXPECT_EQ(code, 0) << "Run was ended by the deadline";
    EXPECT_EQ(step, 2) << "Run returned while a form was still shown";
    EXPECT_FALSE(IsWindowVisible(HwndOf(first)));
}

TEST(Application, DefaultFontIsTahomaWithElevenPixelCharacters) {
    EXPECT_EQ(DefaultFamily(), "Tahoma");  // Windows and Wine both ship it
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(detail::DefaultFont(), sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
}

}  // namespace
}  // namespace platform::ui

#include "platform/ui/application.h"
#include "platform/ui/fonts.h"
#include "platform/ui/form.h"
#include "platform/ui/win32/win32_widget.h"
#include "ui_probe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform::ui {
namespace {

TEST(Application, RunReturnsWhenTheLastShownFormCloses) {
    Form first("first");
    Form second("second");
    first.Show();
    second.Show();
    // Closed from inside the loop, one after the other, as a user would: the wake closes one form
    // and asks for itself again to close the next.
    std::atomic<int> step{0};
    std::function<void()> closeNext;
    closeNext = uitest::App().MakeWaker([&] {
        if (step == 0) second.Close();
        if (step == 1) first.Close();
        if (++step < 2) closeNext();
    });
    // The deadline: a loop that does not end by itself is ended, and the test fails.
    const DWORD uiThread = GetCurrentThreadId();
    std::mutex mutex;
    std::condition_variable over;
    bool returned = false;
    std::thread deadline([&] {
        std::unique_lock lock(mutex);
        if (!over.wait_for(lock, std::chrono::seconds(60), [&] { return returned; }))
            PostThreadMessageW(uiThread, WM_QUIT, 1, 0);
    });
    closeNext();
    const int code = uitest::App().Run();
    {
        std::lock_guard lock(mutex);
        returned = true;
    }
    over.notify_all();
    deadline.join();
    EXPECT_EQ(code, 0) << "Run was ended by the deadline";
    EXPECT_EQ(step, 2) << "Run returned while a form was still shown";
    EXPECT_FALSE(IsWindowVisible(HwndOf(first)));
}

TEST(Application, DefaultFontIsTahomaWithElevenPixelCharacters) {
    EXPECT_EQ(DefaultFamily(), "Tahoma");  // Windows and Wine both ship it
    LOGFONTW font{};
    ASSERT_NE(GetObjectW(detail::DefaultFont(96), sizeof font, &font), 0);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_STREQ(font.lfFaceName, L"Tahoma");
}

}  // namespace
}  // namespace platform::ui

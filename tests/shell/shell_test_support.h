// What the window tests share: the application, a window with a temporary program folder and a
// launcher that records instead of opening, and a wait for the end of a run.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/launcher.h"
#include "platform/files/folders.h"
#include "platform/ui/application.h"
#include "platform/ui/qt_widget.h"
#include "shell/Unit2.h"
#include "support/event_wait.h"
#include "support/temp_folder.h"

namespace shelltest {

extern platform::ui::Application* application;

// Handles window events until `done` holds; false when the deadline passed first.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    return testsupport::WaitUntil(*application, done, milliseconds);
}

// Runs `action` once, as soon as `condition` holds, from whatever event loop is running then: a
// retrieval waits for its files in a loop of its own, nested inside the one a test runs.
class WhenTrue {
public:
    WhenTrue(std::function<bool()> condition, std::function<void()> action)
        : condition_(std::move(condition)), action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!condition_()) return;
            timer_.stop();
            action_();
            fired_ = true;
        });
        timer_.start(10);
    }
    bool Fired() const { return fired_; }

private:
    std::function<bool()> condition_;
    std::function<void()> action_;
    QTimer timer_;
    bool fired_ = false;
};

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramFolder(programFolder_.string());
        platform::SetLauncher([this](const std::string& target) { launched_.push_back(target); });
        window_ = std::make_unique<shell::Tfrmmain>(*application);
        for (platform::UrlGrabber* grabber : {&window_->thegrabber, &window_->downloader}) {
            grabber->SetConnectTimeout(std::chrono::seconds(5));
            grabber->SetStallTimeout(std::chrono::seconds(5));
        }
        window_->Show();
    }

    void TearDown() override {
        window_.reset();
        platform::SetLauncher({});
    }

    bool Idle() const { return window_->Idle(); }

    void Activate() {
        platform::ui::detail::WidgetOf(*window_).activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&platform::ui::detail::WidgetOf(*window_)));
    }

    // Types the address, clicks Download and waits until the run has returned to idle.
    void Download(const std::string& url) {
        window_->theurl.SetText(url);
        window_->btngrabClick();
        ASSERT_TRUE(WaitUntil([this] { return Idle(); })) << "the run did not return to idle";
    }

    std::vector<std::string> Lines() const { return window_->cods.Lines(); }

    testsupport::TempFolder temp_;
    const std::filesystem::path& programFolder_ = temp_.path();
    std::vector<std::string> launched_;
    std::unique_ptr<shell::Tfrmmain> window_;
};

}  // namespace shelltest

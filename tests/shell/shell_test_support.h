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

namespace shelltest {

extern platform::ui::Application* application;

// Handles window events until `done` holds; false when the deadline passed first.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    QDeadlineTimer deadline(milliseconds);
    QTimer wake;  // makes sure the wait below returns to look at the deadline
    wake.start(100);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        application->WaitForMessages();
    }
    return true;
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
        programFolder_ = std::filesystem::temp_directory_path() /
                         ("ota-shell-" + std::to_string(::getpid()) + "-" +
                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(programFolder_);
        std::filesystem::create_directories(programFolder_);
        platform::SetProgramFolder(programFolder_.string());
        platform::SetLauncher([this](const std::string& target) { launched_.push_back(target); });
        window_ = std::make_unique<shell::Tfrmmain>(*application);
        shell::frmmain = window_.get();
        for (platform::UrlGrabber* grabber : {&window_->thegrabber, &window_->downloader}) {
            grabber->SetConnectTimeout(std::chrono::seconds(5));
            grabber->SetStallTimeout(std::chrono::seconds(5));
        }
        window_->Show();
    }

    void TearDown() override {
        window_.reset();
        platform::SetLauncher({});
        std::filesystem::remove_all(programFolder_);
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

    std::filesystem::path programFolder_;
    std::vector<std::string> launched_;
    std::unique_ptr<shell::Tfrmmain> window_;
};

}  // namespace shelltest

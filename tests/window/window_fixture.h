// What the window tests share on every system: the application, a window whose program folder is a
// temporary folder, a launcher that records instead of opening, a loopback server, and waits for the
// end of a run. The window is driven through its public interface only, so the same test drives the
// Qt window on Linux and the Win32 window under Wine.
#pragma once

#include <gmock/gmock.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/launcher.h"
#include "platform/files/folders.h"
#include "platform/ui/application.h"
#include "support/event_wait.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/package_files.h"
#include "support/temp_folder.h"
#include "window/Unit2.h"

namespace shelltest {

// What nearly every window test uses.
using platform::ui::Label;
using testsupport::ReadFile;
using testsupport::Reply;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

extern platform::ui::Application* application;

using testsupport::FromUtf8;
using testsupport::Utf8;

// A path as the program shows it to a person: with the system's own separator ("\\" on Windows).
inline std::string AsShown(std::filesystem::path path) {
    const std::u8string text = path.make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

// A module body: the bytes every COD module begins with, then `payload`.
inline std::string Cod(const std::string& payload) { return "\xDE\xC0\xFF\xFF" + payload; }

// Handles window events until `done` holds; false when the deadline passed first.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = testsupport::kHangMilliseconds) {
    return testsupport::WaitUntil(*application, done, milliseconds);
}

// Handles every window event already queued; false when that took longer than the deadline.
inline bool HandleQueuedEvents() { return testsupport::HandleQueuedEvents(*application); }

// Runs `action` once, as soon as `condition` holds, from whatever event loop is running then: a
// retrieval waits for its files in a loop of its own, nested inside the one a test runs. A ticker
// thread asks the UI thread to look every few milliseconds.
class WhenTrue {
public:
    WhenTrue(std::function<bool()> condition, std::function<void()> action)
        : state_(std::make_shared<State>(std::move(condition), std::move(action))),
          wake_(application->MakeWaker([state = state_] { state->Check(); })),
          ticker_([this] { Tick(); }) {}

    ~WhenTrue() {
        state_->alive = false;  // a wake still queued finds nothing to do
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        stop_.notify_all();
        ticker_.join();
    }
    WhenTrue(const WhenTrue&) = delete;
    WhenTrue& operator=(const WhenTrue&) = delete;

    bool Fired() const { return state_->fired; }

private:
    struct State {
        State(std::function<bool()> c, std::function<void()> a) : condition(std::move(c)), action(std::move(a)) {}
        void Check() {
            if (!alive || fired || !condition()) return;
            fired = true;
            action();
        }
        std::function<bool()> condition;
        std::function<void()> action;
        bool alive = true;
        bool fired = false;
    };

    void Tick() {
        std::unique_lock lock(mutex_);
        while (!stop_.wait_for(lock, std::chrono::milliseconds(10), [this] { return over_; })) wake_();
    }

    std::shared_ptr<State> state_;
    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool over_ = false;
    std::thread ticker_;
};

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramFolder(Utf8(programFolder_));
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

    // Presses Download as a click does, through the button's own click handler.
    void ClickDownload() { window_->btngrab.OnClick(window_->btngrab); }

    // Puts the address in the box, clicks Download and waits until the run has returned to idle.
    void Download(const std::string& url) {
        window_->theurl.SetText(url);
        ClickDownload();
        ASSERT_TRUE(WaitUntil([this] { return Idle(); })) << "the run did not return to idle";
    }

    std::vector<std::string> Lines() const { return window_->cods.Lines(); }

    // The line that says why a run failed: the one above the last, which says what was stored.
    std::string FailureLine() const {
        const std::vector<std::string> lines = Lines();
        return lines.size() < 2 ? std::string() : lines[lines.size() - 2];
    }

    // The last line of a failed run into `relative` below the program folder, where an earlier
    // package is stored.
    std::string KeptLine(const std::filesystem::path& relative) const {
        return "Nothing was stored; the earlier copy in " + Shown(relative) + " is unchanged";
    }

    // Where the program says it put `relative` below the program folder.
    std::string Shown(const std::filesystem::path& relative) const { return AsShown(programFolder_ / relative); }

    testsupport::HttpServer server_;
    testsupport::TempFolder temp_;
    const std::filesystem::path& programFolder_ = temp_.path();
    std::vector<std::string> launched_;
    std::unique_ptr<shell::Tfrmmain> window_;
};

}  // namespace shelltest

// What the Windows window tests share: the application, a window whose program folder is a
// temporary folder, a launcher that records instead of opening, real input sent to the controls'
// windows, and a wait for the end of a run.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/launcher.h"
#include "platform/files/folders.h"
#include "platform/ui/application.h"
#include "platform/ui/windows/win32_widget.h"
#include "shell/Unit2.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace shelltest {

extern platform::ui::Application* application;

// A path as the program writes it: UTF-8, with "/" between the parts.
inline std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path FromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Handles window messages until `done` holds; false when `milliseconds` passed first. A thread timer
// wakes the wait now and then, so a lost wake fails the test instead of hanging it.
inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, nullptr);
    bool held = true;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            held = false;
            break;
        }
        application->WaitForMessages();
    }
    KillTimer(nullptr, timer);
    return held;
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetProgramFolder(Utf8(programFolder_) + "/");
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

    HWND Hwnd(const platform::ui::Widget& widget) const { return platform::ui::detail::HwndOf(widget); }

    // Types `text` into the address box as the keyboard would, replacing what it held.
    void Type(const std::string& text) {
        const HWND edit = Hwnd(window_->theurl);
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        for (const char c : text) SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }

    // Clicks Download and waits until the server has been asked for the descriptor and the run has
    // returned to idle.
    void ClickDownload() {
        const std::size_t before = server_.requests().size();
        PostMessageW(Hwnd(window_->btngrab), BM_CLICK, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return server_.requests().size() > before && window_->Idle(); }))
            << "the run did not start, or did not return to idle";
    }

    void Download(const std::string& url) {
        Type(url);
        ClickDownload();
    }

    std::vector<std::string> Lines() const { return window_->cods.Lines(); }

    testsupport::HttpServer server_;
    testsupport::TempFolder temp_;
    const std::filesystem::path& programFolder_ = temp_.path();
    std::vector<std::string> launched_;
    std::unique_ptr<shell::Tfrmmain> window_;
};

}  // namespace shelltest

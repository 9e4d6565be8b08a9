// The running program: the event loop, the default font and the path by which worker threads'
// calls reach the UI thread.
#pragma once

#include <QApplication>

#include <atomic>
#include <memory>
#include <string>

namespace platform::ui {

class Application {
public:
    // `argc` must outlive the application, as Qt keeps a reference to it.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The program's name; window captions are set on the window itself.
    void SetTitle(const std::string& utf8);
    std::string Title() const;

    // Runs the event loop until the last window closes or Terminate is called; returns the exit code.
    int Run();
    // Ends Run (now, or as soon as it starts); waiting loops should test Terminated.
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Handles the events that are pending, then returns.
    void ProcessMessages();
    // Sleeps until at least one event arrives, then handles what is pending.
    void WaitForMessages();

private:
    QApplication app_;
    bool terminated_ = false;
    // Shared with the wake hook, which may still run on a worker thread while this object dies.
    std::shared_ptr<std::atomic<bool>> wakePending_;
};

}  // namespace platform::ui

// The running program: the event loop, the default font and the path by which worker threads'
// calls reach the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {

class Application {
public:
    // Why no window can be shown here, or "" when one can; asked before the application is made,
    // which a missing display would otherwise end with an abort. Windows always has a desktop.
    static std::string MissingDisplay();

    // `argc` must outlive the application, as Qt keeps a reference to it.
    Application(int& argc, char** argv);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The program's name; window captions are set on the window itself.
    void SetTitle(const std::string& utf8);
    std::string Title() const;
    // The desktop entry that launches the program (its file name without ".desktop"), so that
    // the desktop shows the entry's name and icon for the program's windows.
    void SetDesktopEntry(const std::string& name);

    // Runs the event loop until the last window closes; returns the exit code.
    int Run();

    // Handles the events that are pending, then returns.
    void ProcessMessages();
    // Sleeps until at least one event arrives, then handles what is pending.
    void WaitForMessages();

    // A function that any thread may call to have `onWake` run on the UI thread soon, from
    // whatever event loop is running there; a burst of calls runs it once.
    std::function<void()> MakeWaker(std::function<void()> onWake);

private:
    struct Toolkit;
    std::unique_ptr<Toolkit> toolkit_;
};

}  // namespace platform::ui

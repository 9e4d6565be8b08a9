// Shared by the Windows widget tests: the application they run in, waiting with a deadline, real
// input posted to the controls' windows, and the pixels a window shows.
#pragma once

#include "platform/ui/application.h"
#include "platform/ui/widget.h"
#include "platform/ui/windows/win32_widget.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace platform::ui::test {

// The application main() runs the tests in.
extern Application* app;

// Handles the application's messages until `done` holds; false when `milliseconds` passed first.
// A timer wakes the wait now and then, so that a lost wake fails the test instead of hanging it.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000);
// Handles messages for `milliseconds`, for checks that something does not happen.
void Settle(int milliseconds);

// Keys and the mouse, posted to the window's queue as the system posts real input; each call
// handles the messages it caused before returning. Modifiers are set in the thread's keyboard
// state, which is what controls read while a key message is handled.
enum Modifier : unsigned { kNone = 0, kShift = 1, kControl = 2, kAlt = 4 };
void PressKey(HWND hwnd, UINT virtualKey, unsigned modifiers = kNone);
void Click(HWND hwnd, POINT at);
void PressMouse(HWND hwnd, POINT at);
void ReleaseMouse(HWND hwnd, POINT at);

// The pixels of `hwnd`'s client area as shown, after every pending paint of its window.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
    // True when every pixel of `area` is `colour`.
    bool AllAre(const RECT& area, COLORREF colour) const;
};
Image Capture(HWND hwnd);

// Counts the messages of one kind that reach a window, for as long as it lives.
class MessageCounter {
public:
    MessageCounter(HWND hwnd, UINT message);
    ~MessageCounter();
    MessageCounter(const MessageCounter&) = delete;
    MessageCounter& operator=(const MessageCounter&) = delete;
    int count = 0;

private:
    static LRESULT CALLBACK Procedure(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    HWND hwnd_;
    UINT message_;
};

}  // namespace platform::ui::test

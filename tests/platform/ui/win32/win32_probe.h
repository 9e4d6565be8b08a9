// What only the Win32 control tests ask: keys posted to a window by its handle, and the messages a
// window receives.
#pragma once

#include "ui_probe.h"

#include <windows.h>

namespace uitest {

// A key posted to `hwnd` as the system posts real input, with the modifiers (Modifier) set in the
// thread's keyboard state, which is what controls read while a key message is handled.
void PostKey(HWND hwnd, UINT virtualKey, unsigned modifiers = kNone);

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

}  // namespace uitest

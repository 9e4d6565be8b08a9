// The wait cursor over every window of the program while it is busy.
#pragma once

namespace platform::ui {

class ScreenCursor {
public:
    // Shows the wait cursor everywhere, over the controls' own cursors. Calling it again while
    // busy changes nothing, so one SetNormal always ends the busy state.
    static void SetBusy();
    // Lets each control show its own cursor again.
    static void SetNormal();
    static bool IsBusy();
};

}  // namespace platform::ui

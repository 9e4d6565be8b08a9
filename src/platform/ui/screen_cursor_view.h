// What a backend gives the wait cursor: showing it over every window, and giving each control its
// own cursor back. Whether the program is busy is kept once, by ScreenCursor (screen_cursor.cpp).
#pragma once

namespace platform::ui::detail {

void ShowWaitCursor();
void ShowOwnCursors();

}  // namespace platform::ui::detail

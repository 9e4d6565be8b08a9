// Mouse pointer shapes a control can show while the pointer is over it.
#pragma once

namespace platform::ui {

enum class CursorShape { Arrow, Hand };

}  // namespace platform::ui

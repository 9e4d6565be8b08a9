// Which edge of its window a control keeps to when the window is maximised.
//
// A docked control spans the parent's width. A top-docked one keeps its designed distance from the
// top edge, a bottom-docked one its designed distance from the bottom edge; undocked controls keep
// their designed place.
#pragma once

namespace platform::ui {

enum class Dock { None, Top, Bottom };

}  // namespace platform::ui

// The program's fonts: Tahoma at an 11-pixel character height, in the window-text colour.
#pragma once

#include <string>

namespace platform::ui {

// Makes a Tahoma face available: an installed one, else the Tahoma-compatible regular face that
// Wine ships (Qt emboldens it for bold text), else the desktop's sans-serif stands in. Needs a
// running application; runs once.
void LoadFonts();

// The family chosen by LoadFonts ("Tahoma" when it could be found or loaded).
std::string DefaultFamily();

}  // namespace platform::ui

// The program's fonts: Tahoma at an 11-pixel character height, in the window-text colour.
#pragma once

#include <QFont>

#include <string>

namespace platform::ui {

// Makes a Tahoma face available: an installed one, else the Tahoma-compatible faces that Wine
// ships, else the desktop's sans-serif stands in. Needs a running application; runs once.
void LoadFonts();

// The family chosen by LoadFonts ("Tahoma" when it could be found or loaded).
std::string DefaultFamily();

// The program's default font: the default family, character height 11 pixels.
QFont DefaultFont();

// The largest pixel size of `font`'s face whose full line height (ascent + descent) does not
// exceed `cellHeight`; at least 1.
int PixelSizeForCellHeight(const QFont& font, int cellHeight);

}  // namespace platform::ui

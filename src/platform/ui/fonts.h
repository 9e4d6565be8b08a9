// The program's fonts: Tahoma at an 11-pixel character height, in the window-text colour.
#pragma once

#include <QFont>

#include <string>

namespace platform::ui {

// Makes a Tahoma face available: an installed one, else the Tahoma-compatible regular face that
// Wine ships (Qt emboldens it for bold text), else the desktop's sans-serif stands in. Needs a
// running application; runs once.
void LoadFonts();

// The family chosen by LoadFonts ("Tahoma" when it could be found or loaded).
std::string DefaultFamily();

// The program's default font: the default family, character height 11 pixels.
QFont DefaultFont();

// A face's line, measured as Windows lays text out: the ascent and descent from the face's OS/2
// table (usWinAscent, usWinDescent) scaled to the pixel size and rounded each. Faces without the
// tables fall back to Qt's own metrics.
struct CellMetrics {
    int ascent = 0;
    int descent = 0;
    int Height() const { return ascent + descent; }  // the font's cell height
};
CellMetrics CellMetricsOf(const QFont& font);

// The largest pixel size of `font`'s face whose cell height (CellMetricsOf) does not exceed
// `cellHeight`; at least 1.
int PixelSizeForCellHeight(const QFont& font, int cellHeight);

}  // namespace platform::ui

// Shared by the widget tests.
#pragma once

#include "platform/ui/application.h"

#include <QColor>
#include <QImage>
#include <QRect>

namespace platform::ui::test {

// The application main() runs the tests in.
extern Application* app;

// True when every pixel of `area` in `image` is `colour`.
inline bool AllPixelsAre(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != colour) return false;
    return true;
}

}  // namespace platform::ui::test

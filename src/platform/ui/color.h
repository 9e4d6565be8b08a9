// A colour as the shell names it: red, green and blue intensities from 0 to 255.
#pragma once

namespace platform::ui {

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace detail {

// The grey of the frames the controls draw round themselves (a shape's outline, the progress
// bar's border), on every system.
inline constexpr Rgb kFrameGrey{128, 128, 128};

}  // namespace detail

}  // namespace platform::ui

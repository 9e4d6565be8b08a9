// What a backend gives the progress bar: the bar's inner width and a paint. The range, the
// position and the fill are kept and worked out by the bar itself (progress_bar.cpp).
#pragma once

#include "platform/ui/color.h"

#include <string>

namespace platform::ui {
class ProgressBar;
class Widget;
}  // namespace platform::ui

namespace platform::ui::detail {

// The bar's white trough inside its grey frame, and the blue of the part done.
inline constexpr Rgb kBarTrough{255, 255, 255};
inline constexpr Rgb kBarFill{49, 106, 197};

// The part of `inner` pixels that (position - min) / (max - min) fills; 0 for an empty range.
int FilledPixels(int min, int max, int position, int inner);

class ProgressBarView {
public:
    // Pixels inside the frame, as the bar is drawn on screen.
    virtual int InnerPixels() const = 0;
    // The fill shown has changed: paint the bar again.
    virtual void ShowChange() = 0;

protected:
    ~ProgressBarView() = default;
};

// The view is owned through the bar (Widget), as every control's is.
ProgressBarView* NewProgressBarView(ProgressBar& owner, Widget* parent, const std::string& objectName);

}  // namespace platform::ui::detail

// A horizontal bar showing how far a transfer has come.
//
// Position is kept within [Min, Max]. When Max is not above Min nothing at all is drawn, so the
// parent shows through; otherwise a one-pixel frame holds a bar filling
// (Position - Min) / (Max - Min) of the inner width.
#pragma once

#include "platform/ui/control.h"

#include <string>

namespace platform::ui {

namespace detail {
class ProgressBarView;
}

class ProgressBar : public Control {
public:
    ProgressBar(Widget* parent, const std::string& objectName);

    using Control::SetPosition;  // SetPosition(left, top) places the control

    void SetMin(int min);
    void SetMax(int max);
    void SetPosition(int position);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }

    // Inner width in pixels the bar currently fills; for drawing and tests.
    int FilledWidth() const;

private:
    void Apply(int min, int max, int position);

    detail::ProgressBarView* view_;  // owned through Widget
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
};

}  // namespace platform::ui

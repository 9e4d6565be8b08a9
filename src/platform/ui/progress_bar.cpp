#include "platform/ui/progress_bar.h"

#include "platform/ui/progress_bar_view.h"

#include <algorithm>
#include <cstdint>

namespace platform::ui {

namespace detail {

// Differences of two ints can exceed the int range, and so can their product with the width.
int FilledPixels(int min, int max, int position, int inner) {
    if (max <= min) return 0;
    const std::int64_t done = std::int64_t{position} - min;
    const std::int64_t range = std::int64_t{max} - min;
    return static_cast<int>(done * std::max(0, inner) / range);
}

}  // namespace detail

namespace {

// What a paint shows: nothing at all (-1) or a bar this many pixels long.
int Drawn(int min, int max, int position, int inner) {
    return max <= min ? -1 : detail::FilledPixels(min, max, position, inner);
}

}  // namespace

ProgressBar::ProgressBar(Widget* parent, const std::string& objectName)
    : view_(detail::NewProgressBarView(*this, parent, objectName)) {}

void ProgressBar::SetMin(int min) { Apply(min, max_, position_); }

void ProgressBar::SetMax(int max) { Apply(min_, max, position_); }

void ProgressBar::SetPosition(int position) { Apply(min_, max_, position); }

// A transfer reports its progress far more often than the bar gains a pixel: only a change that
// shows asks for a paint, and the toolkit folds the paints asked for before the next frame into one.
void ProgressBar::Apply(int min, int max, int position) {
    const int inner = view_->InnerPixels();
    const int before = Drawn(min_, max_, position_, inner);
    min_ = min;
    max_ = max;
    // With an empty range (Max not above Min) the position rests at Min.
    position_ = std::max(min_, std::min(position, max_));
    if (Drawn(min_, max_, position_, inner) != before) view_->ShowChange();
}

int ProgressBar::FilledWidth() const { return detail::FilledPixels(min_, max_, position_, Width() - 2); }

}  // namespace platform::ui

#include "platform/ui/progress_bar.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace platform::ui {
namespace {

const QColor kFrame(128, 128, 128);
const QColor kTrough(Qt::white);
const QColor kBar(49, 106, 197);

}  // namespace

ProgressBar::ProgressBar(QWidget* parent, const std::string& objectName) : Control<QWidget>(parent, objectName) {
    setFocusPolicy(Qt::NoFocus);
}

void ProgressBar::SetMin(int min) {
    min_ = min;
    Clamp();
}

void ProgressBar::SetMax(int max) {
    max_ = max;
    Clamp();
}

void ProgressBar::SetPosition(int position) {
    position_ = position;
    Clamp();
}

void ProgressBar::Clamp() {
    // With an empty range (Max not above Min) the position rests at Min.
    position_ = std::max(min_, std::min(position_, max_));
    update();
}

int ProgressBar::FilledWidth() const {
    if (max_ <= min_) return 0;
    const std::int64_t inner = std::max(0, width() - 2);
    // Differences of two ints can exceed the int range, and so can their product with the width.
    const std::int64_t done = std::int64_t{position_} - min_;
    const std::int64_t range = std::int64_t{max_} - min_;
    return static_cast<int>(done * inner / range);
}

void ProgressBar::paintEvent(QPaintEvent*) {
    if (max_ <= min_ || width() < 2 || height() < 2) return;
    QPainter painter(this);
    painter.setPen(kFrame);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    painter.fillRect(inner, kTrough);
    painter.fillRect(QRect(inner.left(), inner.top(), FilledWidth(), inner.height()), kBar);
}

}  // namespace platform::ui

#include "platform/ui/progress_bar.h"

#include "platform/ui/qt_widget.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>

namespace platform::ui {
namespace {

const QColor kFrame(128, 128, 128);
const QColor kTrough(Qt::white);
const QColor kBar(49, 106, 197);

// What a paint shows: nothing at all (-1) or a bar this many pixels long.
int Drawn(int min, int max, int filled) { return max <= min ? -1 : filled; }

}  // namespace

class ProgressBar::View : public QWidget, public detail::Peer {
public:
    View(ProgressBar& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName), owner_(owner) {
        setFocusPolicy(Qt::NoFocus);
    }

    QAccessibleInterface* MakeAccessible() override;

protected:
    void paintEvent(QPaintEvent*) override {
        if (owner_.Max() <= owner_.Min() || width() < 2 || height() < 2) return;
        QPainter painter(this);
        detail::FillFrame(painter, rect(), kFrame);
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(inner, kTrough);
        painter.fillRect(QRect(inner.left(), inner.top(), owner_.FilledWidth(), inner.height()), kBar);
    }

private:
    const ProgressBar& owner_;
};

namespace {

// A progress bar to a screen reader: its value, range and percentage.
class AccessibleProgressBar : public detail::AccessibleControl, public QAccessibleValueInterface {
public:
    AccessibleProgressBar(QWidget& view, const ProgressBar& owner)
        : AccessibleControl(&view, QAccessible::ProgressBar), owner_(owner) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return AccessibleControl::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value) return AccessibleControl::text(kind);
        if (owner_.Max() <= owner_.Min()) return QString();
        const qint64 done = qint64{owner_.Position()} - owner_.Min();
        return QStringLiteral("%1%").arg(done * 100 / (qint64{owner_.Max()} - owner_.Min()));
    }

    QVariant currentValue() const override { return owner_.Position(); }
    void setCurrentValue(const QVariant&) override {}  // shows progress; the user does not set it
    QVariant maximumValue() const override { return owner_.Max(); }
    QVariant minimumValue() const override { return owner_.Min(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    const ProgressBar& owner_;
};

}  // namespace

QAccessibleInterface* ProgressBar::View::MakeAccessible() { return new AccessibleProgressBar(*this, owner_); }

ProgressBar::ProgressBar(Widget* parent, const std::string& objectName)
    : view_(new View(*this, parent, objectName)) {}

void ProgressBar::SetMin(int min) { Apply(min, max_, position_); }

void ProgressBar::SetMax(int max) { Apply(min_, max, position_); }

void ProgressBar::SetPosition(int position) { Apply(min_, max_, position); }

// A transfer reports its progress far more often than the bar gains a pixel: only a change that
// shows asks for a paint, and Qt folds the paints asked for before the next frame into one.
void ProgressBar::Apply(int min, int max, int position) {
    const int before = Drawn(min_, max_, FilledWidth());
    min_ = min;
    max_ = max;
    // With an empty range (Max not above Min) the position rests at Min.
    position_ = std::max(min_, std::min(position, max_));
    if (Drawn(min_, max_, FilledWidth()) == before) return;
    view_->update();
    // Told as often as the bar is painted, not for every byte of a transfer.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(view_, position_);
        QAccessible::updateAccessibility(&changed);
    }
}

int ProgressBar::FilledWidth() const {
    if (max_ <= min_) return 0;
    const std::int64_t inner = std::max(0, view_->width() - 2);
    // Differences of two ints can exceed the int range, and so can their product with the width.
    const std::int64_t done = std::int64_t{position_} - min_;
    const std::int64_t range = std::int64_t{max_} - min_;
    return static_cast<int>(done * inner / range);
}

}  // namespace platform::ui

/*
 * Paints a progress bar and presents it to screen readers. Neither the widget nor its accessible
 * object keeps a copy of the position or range: painting, the change event and the spoken
 * percentage read them from the owning bar when needed, so a change only has to reach ShowChange
 * to be repainted and announced.
 */
#include "platform/ui/progress_bar.h"
#include "platform/ui/progress_bar_view.h"
#include "platform/ui/qt/qt_widget.h"

#include <QPainter>

namespace platform::ui {
namespace {

const QColor kFrame = detail::QColorOf(detail::kFrameGrey);
const QColor kTrough = detail::QColorOf(detail::kBarTrough);
const QColor kBar = detail::QColorOf(detail::kBarFill);

class BarWidget : public QWidget, public detail::Peer, public detail::ProgressBarView {
public:
    BarWidget(ProgressBar& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName), owner_(owner) {
        setFocusPolicy(Qt::NoFocus);
    }

    QAccessibleInterface* MakeAccessible() override;

    // The frame takes one pixel column on each side, so a widget 200 wide leaves 198 for the fill.
    int InnerPixels() const override { return width() - 2; }

    void ShowChange() override {
        update();
        // Told as often as the bar is painted, not for every byte of a transfer.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(this, owner_.Position());
            QAccessible::updateAccessibility(&changed);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // With an empty or reversed range nothing is drawn, not even the frame.
        if (owner_.Max() <= owner_.Min() || width() < 2 || height() < 2) return;
        QPainter painter(this);
        detail::FillFrame(painter, rect(), kFrame);
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        painter.fillRect(inner, kTrough);
        // Painted after the trough, which would otherwise cover it. The width is not clipped here,
        // so a value above InnerPixels() would run over the frame's right edge.
        painter.fillRect(QRect(inner.left(), inner.top(), owner_.FilledWidth(), inner.height()), kBar);
    }

private:
    const ProgressBar& owner_;
};

// A progress bar to a screen reader: its value, range and percentage.
class AccessibleProgressBar : public detail::AccessibleControl, public QAccessibleValueInterface {
public:
    AccessibleProgressBar(QWidget& view, const ProgressBar& owner)
        : AccessibleControl(&view, QAccessible::ProgressBar), owner_(owner) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast selects the value interface's base subobject; a plain `this` turned into void*
        // would carry the wrong address.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return AccessibleControl::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value) return AccessibleControl::text(kind);
        // Returning here also keeps the division below from having a zero divisor.
        if (owner_.Max() <= owner_.Min()) return QString();
        // Widened before subtracting, so a wide range cannot overflow int. From 50 to 250 at
        // position 100, done is 50 and 5000 / 200 gives 25%; fractions are dropped.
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

QAccessibleInterface* BarWidget::MakeAccessible() { return new AccessibleProgressBar(*this, owner_); }

}  // namespace

namespace detail {

// The view registers itself with the bar, which deletes it.
ProgressBarView* NewProgressBarView(ProgressBar& owner, Widget* parent, const std::string& objectName) {
    return new BarWidget(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui

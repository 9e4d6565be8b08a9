/*
 * Paints a white rectangle in a grey frame that can be kept over its parent's whole area.
 * FillParentChanged acts on the flag set beforehand: it starts or stops watching the parent's
 * events, and in between eventFilter copies each new parent size. When filling ends, the last
 * geometry stays.
 */
#include "platform/ui/shape.h"
#include "platform/ui/shape_view.h"
#include "platform/ui/qt/qt_widget.h"

#include <QEvent>
#include <QPainter>

namespace platform::ui {
namespace {

class ShapeWidget : public QWidget, public detail::Peer, public detail::ShapeView {
public:
    ShapeWidget(Shape& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setFocusPolicy(Qt::NoFocus);
    }

    bool IsDecoration() const override { return true; }

    void FillParentChanged() override {
        QWidget* parent = parentWidget();
        if (parent == nullptr) return;
        if (fillParent) {
            parent->installEventFilter(this);
            // The filter sees only later resizes, so the present size is taken here.
            setGeometry(parent->rect());
        } else {
            parent->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (fillParent && watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        // False passes the event on; true would keep the parent from handling its own resize.
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        detail::FillFrame(painter, rect(), detail::QColorOf(detail::kFrameGrey));
    }
};

}  // namespace

namespace detail {

// The widget registers itself with the shape, which deletes it.
ShapeView* NewShapeView(Shape& owner, Widget* parent, const std::string& objectName) {
    return new ShapeWidget(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui

namespace platform::ui::detail {

void FillFrame(QPainter& painter, const QRect& bounds, const QBrush& brush) {
    // At width 0, right() is left() - 1, so the right edge would land outside the bounds.
    if (bounds.width() < 1 || bounds.height() < 1) return;
    painter.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), 1), brush);
    // bottom() is top() + height() - 1: from top 0 with height 20, row 19 is filled.
    painter.fillRect(QRect(bounds.left(), bounds.bottom(), bounds.width(), 1), brush);
    painter.fillRect(QRect(bounds.left(), bounds.top(), 1, bounds.height()), brush);
    painter.fillRect(QRect(bounds.right(), bounds.top(), 1, bounds.height()), brush);
}

}  // namespace platform::ui::detail

#include "platform/ui/shape.h"

#include <QEvent>
#include <QPainter>

namespace platform::ui {

Shape::Shape(QWidget* parent, const std::string& objectName) : Control<QWidget>(parent, objectName) {
    setFocusPolicy(Qt::NoFocus);
}

void Shape::SetFillParent(bool fill) {
    QWidget* parent = parentWidget();
    if (parent == nullptr || fill == fillParent_) return;
    fillParent_ = fill;
    if (fill) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    } else {
        parent->removeEventFilter(this);
    }
}

bool Shape::eventFilter(QObject* watched, QEvent* event) {
    if (fillParent_ && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(128, 128, 128));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace platform::ui

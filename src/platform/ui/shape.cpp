#include "platform/ui/shape.h"

#include "platform/ui/qt_widget.h"

#include <QEvent>
#include <QPainter>

namespace platform::ui {

class Shape::View : public QWidget, public detail::Peer {
public:
    View(Shape& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setFocusPolicy(Qt::NoFocus);
    }

    void SetFillParent(bool fill) {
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (fillParent_ && watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(QColor(128, 128, 128));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    bool fillParent_ = false;
};

Shape::Shape(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

void Shape::SetFillParent(bool fill) { view_->SetFillParent(fill); }

}  // namespace platform::ui

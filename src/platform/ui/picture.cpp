#include "platform/ui/picture.h"

#include "platform/ui/qt_widget.h"

#include <QPainter>
#include <QPixmap>

namespace platform::ui {

class Picture::View : public QWidget, public detail::Peer {
public:
    View(Picture& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setFocusPolicy(Qt::NoFocus);
    }

    QPixmap pixmap;
    bool stretch = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (pixmap.isNull()) return;
        QPainter painter(this);
        if (stretch) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(rect(), pixmap);
        } else {
            painter.drawPixmap(0, 0, pixmap);
        }
    }
};

Picture::Picture(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

bool Picture::SetImage(const std::string& path) {
    const bool loaded = view_->pixmap.load(QString::fromStdString(path));
    if (!loaded) view_->pixmap = QPixmap();
    view_->update();
    return loaded;
}

int Picture::ImageWidth() const { return view_->pixmap.width(); }

int Picture::ImageHeight() const { return view_->pixmap.height(); }

void Picture::SetStretch(bool stretch) {
    view_->stretch = stretch;
    view_->update();
}

}  // namespace platform::ui

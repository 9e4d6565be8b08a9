#include "platform/ui/picture.h"

#include <QPainter>

namespace platform::ui {

Picture::Picture(QWidget* parent, const std::string& objectName) : Control<QWidget>(parent, objectName) {
    setFocusPolicy(Qt::NoFocus);
}

bool Picture::SetImage(const std::string& path) {
    const bool loaded = pixmap_.load(QString::fromStdString(path));
    if (!loaded) pixmap_ = QPixmap();
    update();
    return loaded;
}

void Picture::SetStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

void Picture::paintEvent(QPaintEvent*) {
    if (pixmap_.isNull()) return;
    QPainter painter(this);
    if (stretch_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(rect(), pixmap_);
    } else {
        painter.drawPixmap(0, 0, pixmap_);
    }
}

}  // namespace platform::ui

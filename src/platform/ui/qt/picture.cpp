#include "platform/ui/picture.h"

#include "platform/ui/qt/qt_widget.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

namespace platform::ui {
namespace {

// Where a double-density copy of `path` would be: "header.jpg" -> "header@2x.jpg", as Qt names them.
QString DoubleDensityPath(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.completeSuffix();
    const QString stem = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return stem + QStringLiteral("@2x") + (suffix.isEmpty() ? QString() : QStringLiteral(".") + suffix);
}

}  // namespace

class Picture::View : public QWidget, public detail::Peer {
public:
    View(Picture& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setFocusPolicy(Qt::NoFocus);
    }

    bool IsDecoration() const override { return accessibleName().isEmpty(); }
    QAccessibleInterface* MakeAccessible() override {
        return new detail::AccessibleControl(this, QAccessible::Graphic);
    }

    QPixmap pixmap;    // the image at its natural size, one image pixel to a window pixel
    QPixmap pixmap2x;  // the same image drawn at twice the density, when there is one
    bool stretch = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (pixmap.isNull()) return;
        // On a screen of more than one device pixel per window pixel, the double-density copy
        // gives the detail the screen can show; the plain one would be magnified.
        const bool dense = devicePixelRatioF() > 1.0 && !pixmap2x.isNull();
        const QPixmap& source = dense ? pixmap2x : pixmap;
        QPainter painter(this);
        if (stretch || dense) painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (stretch)
            painter.drawPixmap(rect(), source);
        else
            painter.drawPixmap(QRect(QPoint(0, 0), pixmap.size()), source);
    }
};

Picture::Picture(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

bool Picture::SetImage(const std::string& path) {
    const QString file = QString::fromStdString(path);
    const bool loaded = view_->pixmap.load(file);
    if (!loaded) view_->pixmap = QPixmap();
    view_->pixmap2x = QPixmap();
    if (loaded && view_->pixmap2x.load(DoubleDensityPath(file))) view_->pixmap2x.setDevicePixelRatio(2.0);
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

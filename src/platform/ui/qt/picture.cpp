#include "platform/ui/picture.h"
#include "platform/ui/picture_view.h"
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

class PictureWidget : public QWidget, public detail::Peer, public detail::PictureView {
public:
    PictureWidget(Picture& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setFocusPolicy(Qt::NoFocus);
    }

    bool IsDecoration() const override { return accessibleName().isEmpty(); }
    QAccessibleInterface* MakeAccessible() override {
        return new detail::AccessibleControl(this, QAccessible::Graphic);
    }

    bool Load(const std::string& path) override {
        const QString file = QString::fromStdString(path);
        const bool loaded = pixmap_.load(file);
        if (!loaded) pixmap_ = QPixmap();
        pixmap2x_ = QPixmap();
        if (loaded && pixmap2x_.load(DoubleDensityPath(file))) pixmap2x_.setDevicePixelRatio(2.0);
        imageWidth = pixmap_.width();
        imageHeight = pixmap_.height();
        update();
        return loaded;
    }

    void StretchChanged() override { update(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (pixmap_.isNull()) return;
        // On a screen of more than one device pixel per window pixel, the double-density copy
        // gives the detail the screen can show; the plain one would be magnified.
        const bool dense = devicePixelRatioF() > 1.0 && !pixmap2x_.isNull();
        const QPixmap& source = dense ? pixmap2x_ : pixmap_;
        QPainter painter(this);
        if (stretch || dense) painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (stretch)
            painter.drawPixmap(rect(), source);
        else
            painter.drawPixmap(QRect(QPoint(0, 0), pixmap_.size()), source);
    }

private:
    QPixmap pixmap_;    // the image at its natural size, one image pixel to a window pixel
    QPixmap pixmap2x_;  // the same image drawn at twice the density, when there is one
};

}  // namespace

namespace detail {

// The widget registers itself with the picture, which deletes it.
PictureView* NewPictureView(Picture& owner, Widget* parent, const std::string& objectName) {
    return new PictureWidget(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui

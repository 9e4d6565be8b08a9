// An image from the program's resources (or any image file), at its natural size or stretched.
#pragma once

#include "platform/ui/control.h"

#include <QPixmap>
#include <QWidget>

#include <string>

namespace platform::ui {

class Picture : public Control<QWidget> {
public:
    Picture(QWidget* parent, const std::string& objectName);

    // Loads the image at `path` (for example ":/images/header.jpg"); false when it cannot be read,
    // in which case the picture shows nothing.
    bool SetImage(const std::string& path);
    // Natural size of the loaded image; 0 x 0 when none is loaded.
    int ImageWidth() const { return pixmap_.width(); }
    int ImageHeight() const { return pixmap_.height(); }

    // Stretched, the image fills the control; otherwise it sits at the top left at its own size.
    void SetStretch(bool stretch);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap pixmap_;
    bool stretch_ = false;
};

}  // namespace platform::ui

// An image from the program's resources (or any image file), at its natural size or stretched.
#pragma once

#include "platform/ui/control.h"

#include <string>

namespace platform::ui {

namespace detail {
class PictureView;
}

class Picture : public Control {
public:
    Picture(Widget* parent, const std::string& objectName);

    // Loads the image at `path` (for example ":/images/header.jpg"); false when it cannot be read,
    // in which case the picture shows nothing. A copy drawn at twice the density beside it
    // (":/images/header@2x.jpg") is shown instead on screens scaled above 100 %.
    bool SetImage(const std::string& path);
    // Natural size of the loaded image; 0 x 0 when none is loaded.
    int ImageWidth() const;
    int ImageHeight() const;

    // Stretched, the image fills the control; otherwise it sits at the top left at its own size.
    void SetStretch(bool stretch);

private:
    detail::PictureView* view_;  // owned through Widget
};

}  // namespace platform::ui

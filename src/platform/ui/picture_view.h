// What a backend gives the picture: reading an image and drawing it. The natural size and whether
// the image is stretched are kept once, by the picture (picture.cpp).
#pragma once

#include <string>

namespace platform::ui {
class Picture;
class Widget;
}  // namespace platform::ui

namespace platform::ui::detail {

class PictureView {
public:
    int imageWidth = 0;   // of the loaded image; 0 x 0 when none is loaded
    int imageHeight = 0;
    bool stretch = false;

    // Reads the image at `path` (and, where the screen uses it, a double-density copy beside it),
    // sets the natural size and shows it; false when it cannot be read, and then shows nothing.
    virtual bool Load(const std::string& path) = 0;
    // `stretch` changed: draw again.
    virtual void StretchChanged() = 0;

protected:
    ~PictureView() = default;
};

// The view is owned through the picture (Widget), as every control's is.
PictureView* NewPictureView(Picture& owner, Widget* parent, const std::string& objectName);

}  // namespace platform::ui::detail

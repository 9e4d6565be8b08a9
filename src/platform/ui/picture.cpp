/*
 * Passes the picture's calls to its backend view, which holds the image size and stretch flag.
 */
#include "platform/ui/picture.h"

#include "platform/ui/picture_view.h"

namespace platform::ui {

Picture::Picture(Widget* parent, const std::string& objectName)
    : view_(detail::NewPictureView(*this, parent, objectName)) {}

bool Picture::SetImage(const std::string& path) { return view_->Load(path); }

int Picture::ImageWidth() const { return view_->imageWidth; }

int Picture::ImageHeight() const { return view_->imageHeight; }

void Picture::SetStretch(bool stretch) {
    // StretchChanged() carries no value, so the flag has to be stored first.
    view_->stretch = stretch;
    view_->StretchChanged();
}

}  // namespace platform::ui

#include "platform/ui/picture.h"
#include "platform/ui/picture_view.h"
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

// Where a double-density copy of `path` would be: "header.jpg" -> "header@2x.jpg". The suffix is
// everything after the first dot of the file name, as Qt reads it.
std::string DoubleDensityPath(const std::string& path) {
    const std::size_t nameStart = path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1;
    const std::size_t dot = path.find('.', nameStart);
    if (dot == std::string::npos) return path + "@2x";
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

class PictureWindow : public detail::PaintedPeer, public detail::PictureView {
public:
    PictureWindow(Picture& owner, Widget* parent, const std::string& objectName) : PaintedPeer(owner, objectName) {
        CreatePainted(parent);
    }

    ~PictureWindow() override { DropCache(); }

    bool ShowsOwnText() const override { return false; }

    bool Load(const std::string& path) override {
        std::optional<detail::Bitmap> plain = detail::LoadImageAt(path);
        path_ = plain ? path : std::string();
        image_ = plain.value_or(detail::Bitmap{});
        image2x_ = {};
        denseLoaded_ = false;
        imageWidth = image_.width;
        imageHeight = image_.height;
        LoadDenseWhenUsed();
        DropCache();
        Repaint();
        return plain.has_value();
    }

    // On a denser screen the double-density copy is read, once, when the picture first needs it.
    void DpiChanged() override {
        LoadDenseWhenUsed();
        DropCache();
        Repaint();
    }

    void StretchChanged() override { Repaint(); }

protected:
    // Drawn over what lies beneath, so that the transparent parts of a GIF or PNG show it.
    void Draw(HDC dc, SIZE size) override {
        if (image_.Empty()) return;
        const SIZE target =
            stretch ? size : SIZE{detail::ToDevice(Hwnd(), image_.width), detail::ToDevice(Hwnd(), image_.height)};
        const HBITMAP bitmap = BitmapAt(target);
        if (bitmap == nullptr) return;
        const HDC source = CreateCompatibleDC(dc);
        const HGDIOBJ old = SelectObject(source, bitmap);
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, 0, 0, target.cx, target.cy, source, 0, 0, target.cx, target.cy, blend);
        SelectObject(source, old);
        DeleteDC(source);
    }

private:
    // The image scaled to `size` once, and kept until the size changes: a paint only copies it.
    // On a screen denser than 96 DPI the double-density copy is the source, for its detail.
    HBITMAP BitmapAt(SIZE size) {
        if (cached_ != nullptr && cachedSize_.cx == size.cx && cachedSize_.cy == size.cy) return cached_;
        DropCache();
        const detail::Bitmap& source = Dense() && !image2x_.Empty() ? image2x_ : image_;
        cached_ = detail::ToDib(detail::Scaled(source, size.cx, size.cy));
        cachedSize_ = size;
        return cached_;
    }

    bool Dense() const { return detail::DpiOf(Hwnd()) > 96; }

    void LoadDenseWhenUsed() {
        if (denseLoaded_ || path_.empty() || !Dense()) return;
        denseLoaded_ = true;
        image2x_ = detail::LoadImageAt(DoubleDensityPath(path_)).value_or(detail::Bitmap{});
    }

    void DropCache() {
        if (cached_ != nullptr) DeleteObject(cached_);
        cached_ = nullptr;
    }

    detail::Bitmap image_;    // the image at its natural size, one image pixel to a logical pixel
    detail::Bitmap image2x_;  // the same image drawn at twice the density, when the screen uses it
    std::string path_;         // where the image came from, for its double-density copy
    bool denseLoaded_ = false;
    HBITMAP cached_ = nullptr;
    SIZE cachedSize_{};
};

}  // namespace

namespace detail {

// The window registers itself with the picture, which deletes it.
PictureView* NewPictureView(Picture& owner, Widget* parent, const std::string& objectName) {
    return new PictureWindow(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui

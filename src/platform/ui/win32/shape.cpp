/*
 * Draws a white rectangle with a thin grey frame, which either covers its parent's whole client
 * area or keeps its docked place. FollowParent makes that choice each time it is called, from the
 * current `fillParent`.
 */
#include "platform/ui/shape.h"
#include "platform/ui/shape_view.h"
#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {
namespace {

class ShapeWindow : public detail::PaintedPeer, public detail::ShapeView {
public:
    ShapeWindow(Shape& owner, Widget* parent, const std::string& objectName) : PaintedPeer(owner, objectName) {
        CreatePainted(parent);
    }

    void FillParentChanged() override {
        // Turning the flag off moves nothing here; the shape keeps its size until it is next
        // placed.
        if (fillParent) FollowParent();
    }

    void FollowParent() override {
        const HWND parent = Hwnd() == nullptr ? nullptr : GetParent(Hwnd());
        if (!fillParent || parent == nullptr) {
            PlaceDocked(*this);
            return;
        }
        RECT client{};
        GetClientRect(parent, &client);
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height. The
        // z-order is kept, so siblings above the shape stay above it.
        SetWindowPos(Hwnd(), nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    bool ShowsOwnText() const override { return false; }

protected:
    // Lets PaintInto skip the siblings beneath, which holds because Draw fills the whole area
    // first.
    bool Opaque() const override { return true; }

    void Draw(HDC dc, SIZE size) override {
        const RECT all{0, 0, size.cx, size.cy};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        detail::FillFrame(Hwnd(), dc, all, detail::ColorRefOf(detail::kFrameGrey));
    }
};

}  // namespace

namespace detail {

// The window registers itself with the shape, which deletes it.
ShapeView* NewShapeView(Shape& owner, Widget* parent, const std::string& objectName) {
    return new ShapeWindow(owner, parent, objectName);
}

}  // namespace detail
}  // namespace platform::ui

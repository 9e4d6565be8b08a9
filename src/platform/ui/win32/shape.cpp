#include "platform/ui/shape.h"

#include "platform/ui/win32/win32_widget.h"

namespace platform::ui {

class Shape::View : public detail::PaintedPeer {
public:
    View(Shape& owner, Widget* parent, const std::string& objectName) : PaintedPeer(owner, objectName) {
        CreatePainted(parent);
    }

    void SetFillParent(bool fill) {
        fillParent_ = fill;
        if (fill) FollowParent();
    }

    void FollowParent() override {
        const HWND parent = Hwnd() == nullptr ? nullptr : GetParent(Hwnd());
        if (!fillParent_ || parent == nullptr) {
            PlaceDocked(*this);
            return;
        }
        RECT client{};
        GetClientRect(parent, &client);
        SetWindowPos(Hwnd(), nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    }

    bool ShowsOwnText() const override { return false; }

protected:
    bool Opaque() const override { return true; }

    void Draw(HDC dc, SIZE size) override {
        const RECT all{0, 0, size.cx, size.cy};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        detail::FillFrame(dc, all, RGB(128, 128, 128));
    }

private:
    bool fillParent_ = false;
};

Shape::Shape(Widget* parent, const std::string& objectName) : view_(new View(*this, parent, objectName)) {}

void Shape::SetFillParent(bool fill) { view_->SetFillParent(fill); }

}  // namespace platform::ui

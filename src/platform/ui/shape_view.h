// What a backend gives the shape: drawing it and keeping it over its parent's whole client area
// while it fills the parent. Whether it does is kept once, by the shape (shape.cpp).
#pragma once

#include <string>

namespace platform::ui {
class Shape;
class Widget;
}  // namespace platform::ui

namespace platform::ui::detail {

class ShapeView {
public:
    bool fillParent = false;

    // `fillParent` changed: cover the parent from now on, or stop following it.
    virtual void FillParentChanged() = 0;

protected:
    ~ShapeView() = default;
};

// The view is owned through the shape (Widget), as every control's is.
ShapeView* NewShapeView(Shape& owner, Widget* parent, const std::string& objectName);

}  // namespace platform::ui::detail

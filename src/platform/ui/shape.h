// A white rectangle in a one-pixel grey frame, often used as a backdrop for a group of controls.
#pragma once

#include "platform/ui/control.h"

#include <string>

namespace platform::ui {

namespace detail {
class ShapeView;
}

class Shape : public Control {
public:
    Shape(Widget* parent, const std::string& objectName);

    // When on, the shape always covers its parent's whole client area.
    void SetFillParent(bool fill);

private:
    detail::ShapeView* view_;  // owned through Widget
};

}  // namespace platform::ui

/*
 * Passes a change of fill mode to the view, setting the flag first because FillParentChanged reads
 * it.
 */
#include "platform/ui/shape.h"

#include "platform/ui/shape_view.h"

namespace platform::ui {

Shape::Shape(Widget* parent, const std::string& objectName) : view_(detail::NewShapeView(*this, parent, objectName)) {}

void Shape::SetFillParent(bool fill) {
    if (fill == view_->fillParent) return;
    view_->fillParent = fill;
    view_->FillParentChanged();
}

}  // namespace platform::ui

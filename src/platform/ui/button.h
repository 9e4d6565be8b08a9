// A push button. It is never the window's default button and never looks like one; when it has
// the focus, Enter presses it as Space does.
#pragma once

#include "platform/ui/control.h"

#include <functional>
#include <string>

namespace platform::ui {

class Button : public Control {
public:
    Button(Widget* parent, const std::string& objectName);

    // "&" before a character makes Alt+character press the button.
    void SetCaption(const std::string& utf8);
    std::string Caption() const;

    std::function<void(Button&)> OnClick;
};

}  // namespace platform::ui

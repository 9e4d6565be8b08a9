// A single-line text box. Like the classic edit box, it selects its whole text when it gains focus
// from the keyboard, so that typing or pasting replaces what stood there; a click places the cursor.
#pragma once

#include "platform/ui/control.h"

#include <functional>
#include <string>

namespace platform::ui {

class Edit : public Control {
public:
    Edit(Widget* parent, const std::string& objectName);

    void SetText(const std::string& utf8);
    std::string Text() const;
    void SelectAll();
    std::string SelectedText() const;

    // Enter or keypad Enter pressed in the box.
    std::function<void(Edit&)> OnReturn;
};

}  // namespace platform::ui

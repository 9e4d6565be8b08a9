// A plain white container for other controls, without a bevel.
#pragma once

#include "platform/ui/control.h"

#include <string>

namespace platform::ui {

class Panel : public Control {
public:
    Panel(Widget* parent, const std::string& objectName);
};

}  // namespace platform::ui

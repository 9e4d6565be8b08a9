// A plain white container for other controls, without a bevel.
#pragma once

#include "platform/ui/control.h"

#include <QWidget>

#include <string>

namespace platform::ui {

class Panel : public Control<QWidget> {
public:
    Panel(QWidget* parent, const std::string& objectName);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace platform::ui

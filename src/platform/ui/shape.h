// A white rectangle in a one-pixel grey frame, often used as a backdrop for a group of controls.
#pragma once

#include "platform/ui/control.h"

#include <QWidget>

#include <string>

namespace platform::ui {

class Shape : public Control<QWidget> {
public:
    Shape(QWidget* parent, const std::string& objectName);

    // When on, the shape always covers its parent's whole client area.
    void SetFillParent(bool fill);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool fillParent_ = false;
};

}  // namespace platform::ui

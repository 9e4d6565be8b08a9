// A single-line text box.
#pragma once

#include "platform/ui/control.h"

#include <QLineEdit>

#include <functional>
#include <string>

namespace platform::ui {

class Edit : public Control<QLineEdit> {
public:
    Edit(QWidget* parent, const std::string& objectName);

    void SetText(const std::string& utf8);
    std::string Text() const;

    // Called after every change of the text, by the user or by SetText.
    std::function<void(Edit&)> OnChange;
};

}  // namespace platform::ui

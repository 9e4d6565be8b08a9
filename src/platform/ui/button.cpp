#include "platform/ui/button.h"

namespace platform::ui {

Button::Button(QWidget* parent, const std::string& objectName) : Control<QPushButton>(parent, objectName) {
    setAutoDefault(false);
    setDefault(false);
    QObject::connect(this, &QPushButton::clicked, this, [this] {
        if (OnClick) OnClick(*this);
    });
}

void Button::SetCaption(const std::string& utf8) { setText(QString::fromStdString(utf8)); }

std::string Button::Caption() const { return text().toStdString(); }

}  // namespace platform::ui

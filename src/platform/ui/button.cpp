#include "platform/ui/button.h"

#include <QKeyEvent>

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

void Button::keyPressEvent(QKeyEvent* event) {
    // Qt presses only a default button on Enter; this one never is, yet answers Enter when focused.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

}  // namespace platform::ui

#include "platform/ui/button.h"

#include "platform/ui/qt/qt_widget.h"

#include <QKeyEvent>

namespace platform::ui {
namespace {

class ButtonView : public QPushButton, public detail::Peer {
public:
    ButtonView(Button& owner, Widget* parent, const std::string& objectName)
        : QPushButton(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        setAutoDefault(false);
        setDefault(false);
        QObject::connect(this, &QPushButton::clicked, this, [&owner] {
            if (owner.OnClick) owner.OnClick(owner);
        });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Qt presses only a default button on Enter; this one never is, yet answers Enter when
        // focused.
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

}  // namespace

// The view registers itself with the button, which deletes it.
Button::Button(Widget* parent, const std::string& objectName) { new ButtonView(*this, parent, objectName); }

void Button::SetCaption(const std::string& utf8) { detail::WidgetOf(*this).setText(QString::fromStdString(utf8)); }

std::string Button::Caption() const { return detail::WidgetOf(*this).text().toStdString(); }

namespace detail {

QPushButton& WidgetOf(const Button& button) {
    return static_cast<QPushButton&>(WidgetOf(static_cast<const Widget&>(button)));
}

}  // namespace detail
}  // namespace platform::ui

#include "platform/ui/panel.h"

#include <QPalette>

namespace platform::ui {

Panel::Panel(QWidget* parent, const std::string& objectName) : Control<QWidget>(parent, objectName) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
}

void Panel::resizeEvent(QResizeEvent*) {
    // A docked panel grows with a maximised window, and its own docked children with it.
    detail::PlaceDockedChildren(*this);
}

}  // namespace platform::ui

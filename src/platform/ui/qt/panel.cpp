#include "platform/ui/panel.h"

#include "platform/ui/qt/qt_widget.h"

#include <QPalette>

namespace platform::ui {
namespace {

class PanelView : public QWidget, public detail::Peer {
public:
    PanelView(Panel& owner, Widget* parent, const std::string& objectName)
        : QWidget(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        setPalette(colours);
        setAutoFillBackground(true);
    }

    // An unnamed panel only groups controls on screen; a named one is a group to a screen reader.
    bool IsTransparentContainer() const override { return accessibleName().isEmpty(); }
    QAccessibleInterface* MakeAccessible() override {
        return detail::NewAccessibleContainer(*this, QAccessible::Grouping);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // A docked panel grows with a maximised window, and its own docked children with it.
        detail::PlaceDockedChildren(*this);
    }
};

}  // namespace

// The view registers itself with the panel, which deletes it.
Panel::Panel(Widget* parent, const std::string& objectName) { new PanelView(*this, parent, objectName); }

}  // namespace platform::ui

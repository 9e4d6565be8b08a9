#include "platform/ui/widget.h"

#include "platform/ui/qt/qt_widget.h"

namespace platform::ui {

Widget::~Widget() {
    // The peer's destructor clears peer_, so a widget is deleted once whoever goes first.
    if (peer_ != nullptr) delete &peer_->Self();
}

namespace detail {

Peer::Peer(Widget& owner, QWidget& self, const std::string& objectName) : owner_(owner), self_(self) {
    InstallAccessibility();
    owner_.peer_ = this;
    self_.setObjectName(QString::fromStdString(objectName));
    if (self_.parentWidget() != nullptr && self_.parentWidget()->isVisible()) self_.show();
}

Peer::~Peer() { owner_.peer_ = nullptr; }

QWidget& WidgetOf(const Widget& widget) { return Peer::Of(widget).Self(); }

QWidget* ParentWidgetOf(Widget* parent) { return parent == nullptr ? nullptr : &WidgetOf(*parent); }

}  // namespace detail
}  // namespace platform::ui

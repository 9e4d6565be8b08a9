/*
 * Derives the tree that accessibility tools see from the widget tree, leaving out decorations and
 * putting a transparent container's children in its place. Qt asks the installed factory for an
 * interface and the widget's Peer makes it. Child lists and parent lookups pass over the same
 * transparent containers, so walking down and walking up agree. The light palette built at the end
 * stands apart from this.
 */
#include "platform/ui/qt/qt_widget.h"

#include <QList>

namespace platform::ui::detail {
namespace {

// A cross-cast: QWidget and Peer are separate bases of a view class. Gives null for a null pointer
// and for a widget that is no Peer.
const Peer* PeerOf(const QWidget* widget) { return dynamic_cast<const Peer*>(widget); }

// A widget without a Peer counts as neither a decoration nor a transparent container, so it is
// listed as an ordinary child.
bool IsDecoration(const QWidget* widget) {
    const Peer* peer = PeerOf(widget);
    return peer != nullptr && peer->IsDecoration();
}

bool IsTransparentContainer(const QWidget* widget) {
    const Peer* peer = PeerOf(widget);
    return peer != nullptr && peer->IsTransparentContainer();
}

// The widgets an accessibility tool meets under `container`, in stacking order.
void CollectAccessibleChildren(const QWidget& container, QList<QWidget*>& out) {
    for (QObject* object : container.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // A child that is a window of its own, such as a dialog, is not part of the container's
        // contents.
        if (child == nullptr || child->isWindow() || IsDecoration(child)) continue;
        // Recursing at this point keeps the order: children A, T, D, where T is transparent and
        // holds B and C, are listed as A, B, C, D.
        if (IsTransparentContainer(child))
            CollectAccessibleChildren(*child, out);
        else
            out.append(child);
    }
}

// Works out its children from the widgets at each call and caches nothing, so added, removed or
// restacked widgets show at the next query. An index is therefore good only until the widgets
// change.
class AccessibleContainer : public AccessibleControl {
public:
    AccessibleContainer(QWidget& widget, QAccessible::Role role) : AccessibleControl(&widget, role) {}

    int childCount() const override { return static_cast<int>(Children().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Children();
        // Tools may ask with an index from before a change, so one out of range gives null.
        if (index < 0 || index >= children.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(children[index]);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        // An interface need not stand for a QObject; without one there is nothing to look up.
        if (child == nullptr || !child->object()) return -1;
        // An object that is no widget casts to null, which the list does not hold, so it gives -1
        // just as a stranger does.
        return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        // The topmost child under the point: later children lie above earlier ones.
        const QList<QWidget*> children = Children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            QAccessibleInterface* candidate = QAccessible::queryAccessibleInterface(*it);
            // Both the point and rect() are in screen coordinates. Invisible children are passed
            // over, or a hidden one could mask the visible one beneath it.
            if (candidate != nullptr && !candidate->state().invisible && candidate->rect().contains(x, y))
                return candidate;
        }
        return nullptr;
    }

    QString text(QAccessible::Text kind) const override {
        // A window with no accessible name of its own is announced by its caption; a name that was
        // set wins.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty() && widget()->isWindow())
            return widget()->windowTitle();
        return AccessibleControl::text(kind);
    }

private:
    QList<QWidget*> Children() const {
        QList<QWidget*> children;
        CollectAccessibleChildren(*widget(), children);
        return children;
    }
};

// Null, for objects that are not widgets or have no Peer, leaves Qt to find an interface by its
// other means.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    auto* peer = dynamic_cast<Peer*>(widget);
    return peer == nullptr ? nullptr : peer->MakeAccessible();
}

}  // namespace

void InstallAccessibility() {
    // The initialiser of a static runs once, so later calls do nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        return true;
    }();
    (void)installed;
}

// The upward counterpart of CollectAccessibleChildren. The climb stops at a window even if it is
// transparent, and gives null for a widget with no parent.
QWidget* AccessibleParentOf(const QWidget& widget) {
    QWidget* parent = widget.parentWidget();
    while (parent != nullptr && !parent->isWindow() && IsTransparentContainer(parent)) parent = parent->parentWidget();
    return parent;
}

// Must name the container that lists this widget: the direct parent may be a transparent one that
// tools do not meet.
QAccessibleInterface* AccessibleControl::parent() const {
    if (QWidget* above = AccessibleParentOf(*widget())) return QAccessible::queryAccessibleInterface(above);
    return QAccessibleWidget::parent();  // a window's parent is the application
}

QAccessibleInterface* NewAccessibleContainer(QWidget& widget, QAccessible::Role role) {
    return new AccessibleContainer(widget, role);
}

QPalette LightPalette() {
    // Qt's standard light palette, as the offscreen platform and an unthemed desktop give it.
    const QColor black(0, 0, 0), white(255, 255, 255), face(0xef, 0xef, 0xef), grey(0xbe, 0xbe, 0xbe);
    QPalette palette;
    const struct {
        QPalette::ColorRole role;
        QColor normal;
        QColor disabled;
    } roles[] = {
        {QPalette::WindowText, black, grey},
        {QPalette::Button, face, face},
        {QPalette::Light, white, white},
        {QPalette::Midlight, QColor(0xca, 0xca, 0xca), QColor(0xca, 0xca, 0xca)},
        {QPalette::Dark, QColor(0x9f, 0x9f, 0x9f), grey},
        {QPalette::Mid, QColor(0xb8, 0xb8, 0xb8), QColor(0xb8, 0xb8, 0xb8)},
        {QPalette::Text, black, grey},
        {QPalette::BrightText, white, white},
        {QPalette::ButtonText, black, grey},
        {QPalette::Base, white, face},
        {QPalette::Window, white, white},  // the window's design is white, not the standard grey
        {QPalette::Shadow, QColor(0x76, 0x76, 0x76), QColor(0xb1, 0xb1, 0xb1)},
        {QPalette::Highlight, QColor(0x30, 0x8c, 0xc6), QColor(0x91, 0x91, 0x91)},
        {QPalette::HighlightedText, white, white},
        {QPalette::Link, QColor(0, 0, 255), QColor(0, 0, 255)},
        {QPalette::LinkVisited, QColor(255, 0, 255), QColor(255, 0, 255)},
        {QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7), QColor(0xf7, 0xf7, 0xf7)},
        {QPalette::NoRole, black, black},
        {QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc), QColor(0xff, 0xff, 0xdc)},
        {QPalette::ToolTipText, black, black},
        {QPalette::PlaceholderText, QColor(0, 0, 0, 128), QColor(0, 0, 0, 128)},
    };
    // setBrush marks every role as set, so none of them is taken from the application's palette.
    for (const auto& entry : roles) {
        // Inactive repeats Active, so the colours stay the same when the window loses focus.
        palette.setBrush(QPalette::Active, entry.role, entry.normal);
        palette.setBrush(QPalette::Inactive, entry.role, entry.normal);
        palette.setBrush(QPalette::Disabled, entry.role, entry.disabled);
    }
    return palette;
}

}  // namespace platform::ui::detail

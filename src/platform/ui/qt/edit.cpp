/*
 * Implements the one-line text box on a QLineEdit, reporting Return to the owner and converting
 * text between UTF-8 and Qt's strings.
 */
#include "platform/ui/edit.h"

#include "platform/ui/qt/qt_widget.h"

#include <QFocusEvent>

namespace platform::ui {
namespace {

class EditView : public QLineEdit, public detail::Peer {
public:
    EditView(Edit& owner, Widget* parent, const std::string& objectName)
        : QLineEdit(detail::ParentWidgetOf(parent)), Peer(owner, *this, objectName) {
        QObject::connect(this, &QLineEdit::returnPressed, this, [&owner] {
            // Looked up at each press, so a handler may be set or replaced later, or be absent.
            if (owner.OnReturn) owner.OnReturn(owner);
        });
    }

protected:
    void focusInEvent(QFocusEvent* event) override {
        // The base class goes first, so that selectAll() has the last word on the selection.
        QLineEdit::focusInEvent(event);
        switch (event->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        // The reason Control::SetFocus gives, so focus set by code selects the text as Tab does.
        case Qt::OtherFocusReason:
            selectAll();
            break;
        default:  // a click places the cursor; a window coming back keeps the selection it had
            break;
        }
    }
};

}  // namespace

// The view registers itself with the box, which deletes it.
Edit::Edit(Widget* parent, const std::string& objectName) { new EditView(*this, parent, objectName); }

void Edit::SetText(const std::string& utf8) { detail::WidgetOf(*this).setText(QString::fromStdString(utf8)); }

std::string Edit::Text() const { return detail::WidgetOf(*this).text().toStdString(); }

void Edit::SelectAll() { detail::WidgetOf(*this).selectAll(); }

std::string Edit::SelectedText() const { return detail::WidgetOf(*this).selectedText().toStdString(); }

namespace detail {

// The inner cast picks the Widget overload; without it the function would call itself. The outer
// one holds because the constructor makes an EditView, which is a QLineEdit.
QLineEdit& WidgetOf(const Edit& edit) { return static_cast<QLineEdit&>(WidgetOf(static_cast<const Widget&>(edit))); }

}  // namespace detail
}  // namespace platform::ui

/*
 * Wraps Qt's line edit: text crosses as UTF-8, Enter reaches OnReturn if one is set, and the
 * reason for gaining focus decides whether the whole text is selected.
 */
#include "platform/ui/edit.h"

#include <QFocusEvent>

namespace platform::ui {

Edit::Edit(QWidget* parent, const std::string& objectName) : Control<QLineEdit>(parent, objectName) {
    QObject::connect(this, &QLineEdit::returnPressed, this, [this] {
        if (OnReturn) OnReturn(*this);
    });
}

void Edit::SetText(const std::string& utf8) { setText(QString::fromStdString(utf8)); }

std::string Edit::Text() const { return text().toStdString(); }

void Edit::SelectAll() { selectAll(); }

std::string Edit::SelectedText() const { return selectedText().toStdString(); }

void Edit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    // A plain setFocus() call arrives with this reason, so focus given by code selects the text
    // too.
    case Qt::OtherFocusReason:
        selectAll();
        break;
    default:  // a click places the cursor; a window coming back keeps the selection it had
        break;
    }
}

}  // namespace platform::ui

#include "platform/ui/edit.h"

namespace platform::ui {

Edit::Edit(QWidget* parent, const std::string& objectName) : Control<QLineEdit>(parent, objectName) {
    QObject::connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(*this);
    });
}

void Edit::SetText(const std::string& utf8) { setText(QString::fromStdString(utf8)); }

std::string Edit::Text() const { return text().toStdString(); }

}  // namespace platform::ui

#include "platform/text/collation.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <QStringView>

namespace platform::detail {

struct Collation::System {
    QCollator collator;
};

Collation::Collation(const std::string& locale)
    : system_(std::make_unique<System>(
          System{QCollator(locale.empty() ? QLocale() : QLocale(QString::fromStdString(locale)))})) {
    system_->collator.setCaseSensitivity(Qt::CaseInsensitive);
    system_->collator.setNumericMode(false);
}

Collation::~Collation() = default;

// Through compare() and not through sort keys: for the C locale Qt builds its sort keys from the
// raw characters and ignores the case setting, while compare() honours it.
bool Collation::Less(std::u16string_view a, std::u16string_view b) const {
    return system_->collator.compare(QStringView(a.data(), a.size()), QStringView(b.data(), b.size())) < 0;
}

}  // namespace platform::detail

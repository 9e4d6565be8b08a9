#include "platform/ui/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace platform::ui {
namespace {

constexpr int kDefaultCharHeight = 11;
const QString kTahoma = QStringLiteral("Tahoma");

QString& ChosenFamily() {
    static QString family;
    return family;
}

bool HasTahoma() { return QFontDatabase::families().contains(kTahoma, Qt::CaseInsensitive); }

QString FindFamily() {
    if (HasTahoma()) return kTahoma;
    // Debian's fonts-wine package ships metric-compatible faces under the Tahoma name.
    for (const char* file : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    if (HasTahoma()) return kTahoma;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

void LoadFonts() {
    if (ChosenFamily().isEmpty()) ChosenFamily() = FindFamily();
}

std::string DefaultFamily() {
    LoadFonts();
    return ChosenFamily().toStdString();
}

QFont DefaultFont() {
    LoadFonts();
    QFont font(ChosenFamily());
    font.setPixelSize(kDefaultCharHeight);
    return font;
}

int PixelSizeForCellHeight(const QFont& font, int cellHeight) {
    // Line height grows with pixel size but not in fixed proportion (hinting rounds ascent and
    // descent separately), so search downwards from a size that is surely too large.
    QFont probe(font);
    for (int size = 2 * cellHeight; size > 1; --size) {
        probe.setPixelSize(size);
        if (QFontMetrics(probe).height() <= cellHeight) return size;
    }
    return 1;
}

}  // namespace platform::ui

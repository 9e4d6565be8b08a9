#include "platform/ui/fonts.h"

#include "platform/ui/qt/qt_widget.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <optional>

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
    // Debian's fonts-wine package ships metric-compatible faces under the Tahoma name. Its bold
    // face, tahomabd.ttf, has bold advances but regular-weight strokes, so bold text would come
    // out letter-spaced rather than heavier; with the regular face alone Qt emboldens it instead.
    QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"));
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

namespace detail {

QFont DefaultFont() {
    LoadFonts();
    QFont font(ChosenFamily());
    font.setPixelSize(kDefaultCharHeight);
    return font;
}

namespace {

// The face's Windows line extent in font units, from its OS/2 and head tables.
struct WinLine {
    int ascent;
    int descent;
    int unitsPerEm;

    CellMetrics At(double pixelSize) const {
        const double scale = pixelSize / unitsPerEm;
        return {static_cast<int>(std::lround(ascent * scale)), static_cast<int>(std::lround(descent * scale))};
    }
};

std::optional<WinLine> WinLineOf(const QRawFont& raw) {
    // Qt measures lines by the typographic metrics when a face asks for them (Wine's Tahoma does),
    // which makes a line barely taller than the em; Windows always uses usWinAscent/usWinDescent.
    const QByteArray os2 = raw.fontTable("OS/2");
    const QByteArray head = raw.fontTable("head");
    if (os2.size() < 78 || head.size() < 20) return std::nullopt;
    const auto u16 = [](const QByteArray& table, int offset) {
        return static_cast<int>(qFromBigEndian<quint16>(table.constData() + offset));
    };
    const WinLine line{u16(os2, 74), u16(os2, 76), u16(head, 18)};
    if (line.unitsPerEm == 0 || line.ascent + line.descent == 0) return std::nullopt;
    return line;
}

}  // namespace

CellMetrics CellMetricsOf(const QFont& font) {
    const QRawFont raw = QRawFont::fromFont(font);
    if (const std::optional<WinLine> line = WinLineOf(raw)) return line->At(raw.pixelSize());
    const QFontMetrics metrics(font);
    return {metrics.ascent(), metrics.descent()};
}

int PixelSizeForCellHeight(const QFont& font, int cellHeight) {
    // Cell height grows with pixel size but not in fixed proportion (ascent and descent are
    // rounded separately), so search downwards from a size that is surely too large.
    const std::optional<WinLine> line = WinLineOf(QRawFont::fromFont(font));
    QFont probe(font);
    for (int size = 2 * cellHeight; size > 1; --size) {
        probe.setPixelSize(size);
        const int height = line ? line->At(size).Height() : QFontMetrics(probe).height();
        if (height <= cellHeight) return size;
    }
    return 1;
}

}  // namespace detail
}  // namespace platform::ui

// Loads every embedded image through the resource system and checks what the
// rest of the program relies on: the sizes, and the header strip's grey rows
// (it is stretched across the window, so a wrong shade shows as a seam).

#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

int failures = 0;

void fail(const QString& message) {
    std::fprintf(stderr, "FAIL: %s\n", qPrintable(message));
    ++failures;
}

void checkHeaderRows(const QImage& header) {
    // 242 in row 0 shading evenly to 230 in row 43; row 44 is the darker edge.
    for (int y = 0; y < header.height(); ++y) {
        const int want = y == 44 ? 218 : 242 - (12 * y + 21) / 43;
        for (int x = 0; x < header.width(); ++x) {
            const QRgb p = header.pixel(x, y);
            if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)) {
                fail(QStringLiteral("header.jpg (%1,%2) is not grey").arg(x).arg(y));
                return;
            }
            if (std::abs(qRed(p) - want) > 1) {
                fail(QStringLiteral("header.jpg row %1 is %2, expected %3").arg(y).arg(qRed(p)).arg(want));
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);

    const struct {
        const char* path;
        QSize size;
        bool alpha;
    } images[] = {
        {":/images/header.jpg", {29, 45}, false},  {":/images/handset.jpg", {53, 124}, false},
        {":/images/link.gif", {16, 16}, true},     {":/images/icon-48.png", {48, 48}, true},
        {":/images/icon-32.png", {32, 32}, true},  {":/images/icon-24.png", {24, 24}, true},
        {":/images/icon-16.png", {16, 16}, true},
    };

    for (const auto& entry : images) {
        const QString path = QString::fromLatin1(entry.path);
        const QImage image(path);
        if (image.isNull()) {
            fail(path + QStringLiteral(" does not load"));
            continue;
        }
        if (image.size() != entry.size)
            fail(QStringLiteral("%1 is %2x%3").arg(path).arg(image.width()).arg(image.height()));
        // Icons must have see-through corners so they sit cleanly on any background.
        if (entry.alpha && qAlpha(image.pixel(0, 0)) != 0)
            fail(path + QStringLiteral(" has an opaque corner"));
        if (path.endsWith(QStringLiteral("header.jpg")))
            checkHeaderRows(image);
    }

    if (failures != 0)
        return EXIT_FAILURE;
    std::printf("resources_test: all images embedded and checked, passed\n");
    return EXIT_SUCCESS;
}

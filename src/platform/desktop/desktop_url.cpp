#include "platform/desktop/desktop_url.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

namespace platform::detail {

QUrl DesktopUrlFor(const std::string& target) {
    const QByteArray bytes = QByteArray::fromStdString(target);
    if (bytes.isEmpty()) return {};  // not the current folder: there is nothing to open
    const QByteArray lower = bytes.toLower();
    if (lower.startsWith("http://") || lower.startsWith("https://"))
        return QUrl(QString::fromUtf8(bytes), QUrl::TolerantMode);
    const QString path = QFile::decodeName(bytes);
    // A relative path is resolved against the current folder; fromLocalFile keeps a # or ? in a
    // file name as part of the path.
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

}  // namespace platform::detail

#include "platform/desktop/qt/desktop_url.h"

#include "platform/desktop/system_opener.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace platform::detail {

QUrl DesktopUrlFor(const std::string& target) {
    const QByteArray bytes = QByteArray::fromStdString(target);
    if (bytes.isEmpty()) return {};  // not the current folder: there is nothing to open
    if (IsWebAddress(target)) return QUrl(QString::fromUtf8(bytes), QUrl::TolerantMode);
    // Built from the path's own bytes, so that a name that is not valid UTF-8 still leads to the
    // folder that was written, not to one with a replacement character in its name.
    QByteArray path = bytes;
    if (!path.startsWith('/')) path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/!$&'()*+,;=:@"), QUrl::StrictMode);
}

}  // namespace platform::detail

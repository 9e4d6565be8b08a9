/*
 * Qt's download location, encoded back into the bytes the file system uses for names.
 */
#include "platform/desktop/user_folders.h"

#include <QFile>
#include <QStandardPaths>

namespace platform {

std::string UserDownloadFolder() {
    return QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).toStdString();
}

}  // namespace platform

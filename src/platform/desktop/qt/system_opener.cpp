#include "platform/desktop/system_opener.h"

#include "platform/desktop/qt/desktop_url.h"

#include <QDesktopServices>

namespace platform::detail {

void OpenWithSystem(const std::string& target) {
    // Qt starts the handler with an argument list, never through a shell.
    const QUrl url = DesktopUrlFor(target);
    if (url.isValid()) QDesktopServices::openUrl(url);
}

}  // namespace platform::detail

// How a launch target becomes the address the desktop opens.
#pragma once

#include <QUrl>

#include <string>

namespace platform::detail {

// Web addresses are taken as they are written (tolerantly, as a browser's address bar would);
// anything else is a local path, made absolute.
QUrl DesktopUrlFor(const std::string& target);

}  // namespace platform::detail

// How the program's two downloaders are set up, the same for the window and for --batch.
#pragma once

#include "platform/net/url_grabber.h"

namespace shell {

// The descriptor's downloader: the body in memory, at most 1 MiB.
void ConfigureDescriptorGrabber(platform::UrlGrabber& grabber);
// The modules' downloader: each body to its file, at most 64 MiB.
void ConfigureModuleDownloader(platform::UrlGrabber& downloader);

}  // namespace shell

// How the program's two downloaders are set up, the same for the window and for --batch.
#pragma once

#include <chrono>

#include "platform/net/url_grabber.h"

namespace shell {

// A web archive is one host for all its users: beyond 3 or 4 requests at once from one client it
// answers 429, and after too many new connections it turns new ones away for about a minute,
// counted from the last attempt. Unless told otherwise, a run sends it this many at once, and waits
// this long (doubling) after a refused or reset connection.
inline constexpr int kArchiveRequestsAtOnce = 2;
inline constexpr std::chrono::seconds kArchiveFirstBlock{60};

// The descriptor's downloader: the body in memory, at most 1 MiB.
void ConfigureDescriptorGrabber(platform::UrlGrabber& grabber);
// The modules' downloader: each body to its file, at most 64 MiB.
void ConfigureModuleDownloader(platform::UrlGrabber& downloader);
// The downloader of the texts a run asks for besides the package (an archive's index): the body in
// memory, as large as the caller allows.
void ConfigureTextGrabber(platform::UrlGrabber& grabber);
// All of the above try a transfer again only where the server asked for a pause of at most a
// minute (429 or 503 with Retry-After), up to 3 times; everything else fails at once.

// For a batch run, after one of the above: `retries` more tries of every failure that may pass
// (connection refused or reset, time-out, stall, 408, 429, 500, 502, 503, 504), with a back-off
// from 1 s that doubles up to a minute, and any pause a server asks for of up to an hour.
void ConfigureBatchRetries(platform::UrlGrabber& grabber, int retries);

// For a batch run given --max-time: each file, descriptor or module, fails once it has taken
// `limit`, retries included. The limit is the user's word on how slow a server may be, so it
// takes the place of the rate floor (which would end a slow file after 5 minutes); the stall rule
// still ends a transfer that receives nothing.
void ConfigureBatchTimeLimit(platform::UrlGrabber& grabber, std::chrono::seconds limit);

}  // namespace shell

// One libcurl connection cache for every downloader of the process, so that the descriptor's
// connection serves the first module and each module's the next, wherever the server keeps it
// open: over a real link each new connection costs a round trip. Its locks let the downloaders'
// workers share it.
#pragma once

#include <curl/curl.h>

namespace platform::curl {

// The share handle to set as CURLOPT_SHARE; it lives until the process ends, as a worker may still
// hold a connection when static objects go.
CURLSH* SharedConnections();

}  // namespace platform::curl

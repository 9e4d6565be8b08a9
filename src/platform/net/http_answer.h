// Writing an HTTP/1.1 answer to a connection: the head the response's fields make, then its body
// piece by piece, as the client takes it. Written once, over each system's sockets.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/net/http_service.h"
#include "platform/net/stream_sockets.h"

namespace platform {

// Writes `response` to `socket` as the answer to `request`: its head, and its body unless
// `headOnly`. `keep` says whether the connection carries a next request. Counts the body's bytes
// written in `sent`. False when the connection cannot go on: the client has gone, takes no byte for
// a long while, or `stopping` is set meanwhile.
bool SendAnswer(stream_sockets::Socket socket, const HttpRequest& request, const HttpResponse& response, bool keep,
                bool headOnly, const std::atomic<bool>& stopping, std::int64_t& sent);

}  // namespace platform

#include "platform/net/network_context.h"

#include "platform/net/url_parts.h"

namespace platform {

// The key is the one a transfer to that server computes (UrlGrabber::Start): the address's port,
// or the scheme's default where it names none.
void NetworkContext::TreatAsArchive(const std::string& address, int requestsAtOnce,
                                    std::chrono::milliseconds firstBlock) {
    hosts_->TreatAsArchive(HostKey(SplitUrl(address), 0), requestsAtOnce, firstBlock);
}

}  // namespace platform

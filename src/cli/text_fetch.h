// Texts a batch run asks for besides its packages (an archive's index), fetched on the caller's
// thread while it waits on its own event queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/batch.h"
#include "platform/failure/result.h"
#include "platform/handoff/stop_request.h"
#include "platform/handoff/ui_queue.h"
#include "platform/net/network_context.h"
#include "platform/net/url_grabber.h"

namespace shell {

class TextFetch {
public:
    // Its requests go through `network` like the packages', and are tried again as the run's are.
    TextFetch(platform::NetworkContext& network, platform::UiQueue& queue, const BatchOptions& options,
              const platform::StopRequest& stop);

    // The text at `address`, at most `largest` bytes, or why not; nothing is shown. Returns promptly,
    // with a failure, once the stop is raised. `arrived` hears the size of a text that came.
    platform::Result<std::string> Fetch(const std::string& address, std::size_t largest,
                                        const std::function<void(std::int64_t)>& arrived = {});

private:
    platform::UiQueue& queue_;
    const platform::StopRequest& stop_;
    platform::UrlGrabber grabber_;
};

}  // namespace shell

// Texts a run asks for besides its packages (an archive's index), fetched on the caller's thread
// while it goes on answering, as the window and a batch lane each wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/failure/result.h"
#include "platform/handoff/stop_request.h"
#include "platform/handoff/ui_queue.h"
#include "platform/net/network_context.h"
#include "platform/net/url_grabber.h"

namespace shell {

class TextFetch {
public:
    // Runs on the caller's thread until `done` holds, handling the events that arrive meanwhile.
    using WaitUntil = std::function<void(const std::function<bool()>& done)>;

    // Its requests go through `network` like the packages', their events through `queue`, which
    // `waitUntil` serves. Set up as the text downloader (ConfigureTextGrabber); Grabber() takes
    // the run's own retry settings.
    TextFetch(platform::NetworkContext& network, platform::UiQueue& queue, WaitUntil waitUntil,
              const platform::StopRequest& stop);

    platform::UrlGrabber& Grabber() { return grabber_; }

    // The text at `address`, at most `largest` bytes, or why not; nothing is shown. Returns promptly,
    // with a failure, once the stop is raised. `arrived` hears the size of a text that came.
    platform::Result<std::string> Fetch(const std::string& address, std::size_t largest,
                                        const std::function<void(std::int64_t)>& arrived = {});

private:
    WaitUntil waitUntil_;
    const platform::StopRequest& stop_;
    platform::UrlGrabber grabber_;
};

}  // namespace shell

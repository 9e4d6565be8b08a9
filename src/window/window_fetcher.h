// How the window's run of the store fetches: through the window's module downloader, waiting for
// its handlers to report the file done or an error while the window goes on answering.
#pragma once

#include <optional>

#include "platform/handoff/stop_request.h"
#include "platform/handoff/worker.h"
#include "platform/net/network_context.h"
#include "platform/net/url_grabber.h"
#include "platform/ui/application.h"
#include "store/package_store.h"
#include "store/text_fetch.h"

namespace shell {

class WindowFetcher : public retrieval::Fetcher {
public:
    // `filedone` and `haserror` are the window's own flags, set by the downloader's handlers, which
    // also tell the fetcher through Arrived and Failed. Texts are fetched by a downloader of the
    // fetcher's own in `network`.
    WindowFetcher(platform::ui::Application& application, platform::UrlGrabber& downloader,
                  platform::NetworkContext& network, bool& filedone, const bool& haserror,
                  const platform::StopRequest& stop);

    platform::Result<platform::Response> Fetch(const retrieval::ModuleFetch& module) override;
    platform::Result<std::string> FetchText(const std::string& address, std::size_t largest) override;
    platform::Result<> Aside(std::function<platform::Result<>()> job) override;

    // From the module downloader's handlers: the module arrived with `response`, or failed. Failed
    // returns true when the failure is the fetcher's to report (a quiet fetch): the window then
    // shows nothing of it.
    void Arrived(const platform::Response& response) { response_ = response; }
    bool Failed(const platform::Failure& failure);

private:
    platform::ui::Application& application_;
    platform::UrlGrabber& downloader_;
    bool& filedone_;
    const bool& haserror_;
    const platform::StopRequest& stop_;
    TextFetch text_;
    platform::Worker worker_;  // the one thread the blocking steps of every run take
    bool quiet_ = false;
    std::optional<platform::Response> response_;
    std::optional<platform::Failure> failure_;
};

}  // namespace shell

// How the window's run of the store fetches: through the window's module downloader, waiting for
// its handlers to report the file done or an error while the window goes on answering.
#pragma once

#include "platform/handoff/stop_request.h"
#include "platform/handoff/worker.h"
#include "platform/net/url_grabber.h"
#include "platform/ui/application.h"
#include "store/package_store.h"

namespace shell {

class WindowFetcher : public retrieval::Fetcher {
public:
    // `filedone` and `haserror` are the window's own flags, set by the downloader's handlers.
    WindowFetcher(platform::ui::Application& application, platform::UrlGrabber& downloader, bool& filedone,
                  const bool& haserror, const platform::StopRequest& stop)
        : application_(application), downloader_(downloader), filedone_(filedone), haserror_(haserror), stop_(stop) {}

    platform::Result<platform::Response> Fetch(const retrieval::ModuleFetch& module) override;
    platform::Result<> Aside(std::function<platform::Result<>()> job) override;

private:
    platform::ui::Application& application_;
    platform::UrlGrabber& downloader_;
    bool& filedone_;
    const bool& haserror_;
    const platform::StopRequest& stop_;
    platform::Worker worker_;  // the one thread the blocking steps of every run take
};

}  // namespace shell

#include "window/window_fetcher.h"

namespace shell {

WindowFetcher::WindowFetcher(platform::ui::Application& application, platform::UrlGrabber& downloader,
                             platform::NetworkContext& network, bool& filedone, const bool& haserror,
                             const platform::StopRequest& stop)
    : application_(application), downloader_(downloader), filedone_(filedone), haserror_(haserror), stop_(stop),
      // The process's queue, which the window's event loop pumps as it waits.
      text_(network, platform::UiQueue::Instance(),
            [this](const std::function<bool()>& done) {
                while (!done()) application_.WaitForMessages();
            },
            stop) {}

bool WindowFetcher::Failed(const platform::Failure& failure) {
    failure_ = failure;
    return quiet_;
}

platform::Result<platform::Response> WindowFetcher::Fetch(const retrieval::ModuleFetch& module) {
    filedone_ = false;
    quiet_ = module.quiet;
    response_.reset();
    failure_.reset();
    retrieval::StartModuleFetch(downloader_, module);
    // The window's close raises the stop from a handler that runs inside this wait.
    while (!filedone_ && !haserror_ && !failure_ && !stop_.IsRaised()) application_.WaitForMessages();
    quiet_ = false;
    if (filedone_ && !failure_ && !stop_.IsRaised()) return response_.value_or(platform::Response{});
    // A stopped transfer leaves no file behind, and none reports into the next run.
    downloader_.Stop();
    if (stop_.IsRaised()) return platform::Failure{platform::FailureKind::kDownload, module.address, "stopped"};
    // Unless the fetch was quiet, the error handler has shown the downloader's words in the list already.
    return failure_.value_or(platform::Failure{platform::FailureKind::kDownload, module.address, "the transfer failed"});
}

platform::Result<std::string> WindowFetcher::FetchText(const std::string& address, std::size_t largest) {
    return text_.Fetch(address, largest);
}

platform::Result<> WindowFetcher::Aside(std::function<platform::Result<>()> job) {
    // The process's queue, which the window's event loop pumps as it waits.
    return retrieval::RunAside(worker_, platform::UiQueue::Instance(), job, [this] { application_.WaitForMessages(); });
}

}  // namespace shell

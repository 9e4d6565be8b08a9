#include "window/window_fetcher.h"

namespace shell {

platform::Result<platform::Response> WindowFetcher::Fetch(const retrieval::ModuleFetch& module) {
    filedone_ = false;
    retrieval::StartModuleFetch(downloader_, module);
    // The window's close raises the stop from a handler that runs inside this wait.
    while (!filedone_ && !haserror_ && !stop_.IsRaised()) application_.WaitForMessages();
    if (filedone_ && !haserror_ && !stop_.IsRaised()) {
        // The window keeps no validators: each of its runs fetches every file.
        return platform::Response{};
    }
    // A stopped transfer leaves no file behind, and none reports into the next run.
    downloader_.Stop();
    // The error handler has shown the downloader's words in the list already.
    return platform::Failure{platform::FailureKind::kDownload, module.address,
                             haserror_ ? "the transfer failed" : "stopped"};
}

platform::Result<> WindowFetcher::Aside(std::function<platform::Result<>()> job) {
    // The process's queue, which the window's event loop pumps as it waits.
    return retrieval::RunAside(worker_, platform::UiQueue::Instance(), job, [this] { application_.WaitForMessages(); });
}

}  // namespace shell

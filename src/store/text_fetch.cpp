/*
 * Makes one blocking call out of an event-driven transfer: Fetch installs handlers, starts the
 * grabber and lets waitUntil_ serve events until a handler fills the result or the stop is raised.
 */
#include "store/text_fetch.h"

#include <optional>
#include <utility>

#include "store/downloader_settings.h"

namespace shell {

TextFetch::TextFetch(platform::NetworkContext& network, platform::UiQueue& queue, WaitUntil waitUntil,
                     const platform::StopRequest& stop)
    : waitUntil_(std::move(waitUntil)), stop_(stop), grabber_(network, queue) {
    ConfigureTextGrabber(grabber_);
}

platform::Result<std::string> TextFetch::Fetch(const std::string& address, std::size_t largest,
                                               const std::function<void(std::int64_t)>& arrived) {
    std::optional<platform::Result<std::string>> result;
    grabber_.SetMaxSize(static_cast<std::int64_t>(largest), "larger than " + std::to_string(largest) + " bytes");
    grabber_.OnDoneStream = [&](platform::UrlGrabber&, std::string_view body, std::int64_t size, const std::string&,
                                const platform::Response&) {
        if (arrived) arrived(size);
        result = std::string(body);
    };
    grabber_.OnError = [&](platform::UrlGrabber& sender, const std::string&) { result = sender.LastFailure(); };
    if (const platform::Result<> set = grabber_.SetUrl(address); !set) return set.failure();
    grabber_.Start();
    waitUntil_([&] { return result || stop_.IsRaised(); });
    // Ends a transfer still running when the stop cut the wait short; the handlers go next because
    // they refer to this call's locals.
    grabber_.Stop();
    grabber_.OnDoneStream = nullptr;
    grabber_.OnError = nullptr;
    // Still empty only if the stop ended the wait; a text or failure that came first is returned
    // even with the stop raised.
    if (!result) return platform::Failure{platform::FailureKind::kDownload, address, "stopped"};
    return std::move(*result);
}

}  // namespace shell

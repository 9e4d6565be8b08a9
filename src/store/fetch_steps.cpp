// What the fetchers of the window, of a batch lane and of the tests share: a module's transfer set
// up on a downloader, and a blocking step run on a worker while the caller answers.
#include "store/package_store.h"

#include <optional>

namespace retrieval {
namespace {

// A module's body checked against what the descriptor says of it, as it arrives.
class ModuleBodyCheck : public platform::BodyCheck {
public:
    // A module that fails is named by `address`: its file never comes to be.
    ModuleBodyCheck(ModuleExpectation expected, std::string address)
        : expected_(expected), check_(std::move(expected)), address_(std::move(address)) {}
    void Feed(const char* data, std::size_t size) override { check_.Feed(data, size); }
    void Reset() override { check_ = ModuleCheck(expected_); }
    platform::Result<> Finish() override {
        std::string why = check_.Finish();
        if (why.empty()) return {};
        return platform::Failure{platform::FailureKind::kNotACodModule, address_, std::move(why)};
    }

private:
    ModuleExpectation expected_;
    ModuleCheck check_;
    std::string address_;
};

}  // namespace

void StoreObserver::RefuseNames(const std::string& reason) {
    AddErrorLine(FailureLine({}));
    AddErrorLine(reason);
}

void StoreObserver::WaitingForFolder(const std::string&) {}

void StartModuleFetch(platform::UrlGrabber& downloader, const ModuleFetch& module) {
    // A transfer of an earlier module or run never reports into this one.
    downloader.Stop();
    downloader.SetLogin(module.login);
    downloader.SetFileName(module.fileName);
    (void)downloader.SetUrl(module.address);  // stopped above
    downloader.SetBodyCheck(std::make_shared<ModuleBodyCheck>(module.expected, downloader.Url()));
    if (module.validators) downloader.SetValidators(*module.validators);
    downloader.Start();
}

platform::Result<> RunAside(platform::Worker& worker, platform::UiQueue& queue,
                            const std::function<platform::Result<>()>& job, const std::function<void()>& waitOnce) {
    std::optional<platform::Result<>> result;
    worker.Post([&] {
        platform::Result<> outcome = job();
        // The hand-over wakes the caller's wait; the result is kept on the caller's thread.
        queue.Invoke([&] { result = std::move(outcome); });
    });
    while (!result) waitOnce();
    return std::move(*result);
}

}  // namespace retrieval

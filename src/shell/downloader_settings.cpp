#include "shell/downloader_settings.h"

#include <chrono>
#include <cstdint>

namespace shell {
namespace {

constexpr const char* kAgent = "JEDI-VCL";
// Real descriptors are a few KB and modules far below 64 MiB: a larger body is a mistyped address
// or a hostile server, and must not fill memory or the disk.
constexpr std::int64_t kMaxDescriptorSize = std::int64_t{1} << 20;
constexpr std::int64_t kMaxModuleSize = std::int64_t{64} << 20;

// The window waits for a server that asks it to, but not so long that its user thinks it hung.
constexpr int kWindowRetries = 3;
constexpr std::chrono::seconds kWindowLongestWait{60};
constexpr std::chrono::seconds kBatchLongestWait{3600};

void ConfigureCommon(platform::UrlGrabber& grabber) {
    grabber.SetAgent(kAgent);
    grabber.SetPort(0);
    grabber.SetProxyMode(platform::ProxyMode::pmNoProxy);
    platform::RetryPolicy policy;
    policy.retries = kWindowRetries;
    policy.backOff = false;
    policy.longestWait = kWindowLongestWait;
    grabber.SetRetryPolicy(policy);
}

}  // namespace

void ConfigureDescriptorGrabber(platform::UrlGrabber& grabber) {
    ConfigureCommon(grabber);
    grabber.SetOutputMode(platform::OutputMode::omStream);
    grabber.SetMaxSize(kMaxDescriptorSize, "more than 1 MiB, too large for an OTA descriptor");
}

void ConfigureModuleDownloader(platform::UrlGrabber& downloader) {
    ConfigureCommon(downloader);
    downloader.SetOutputMode(platform::OutputMode::omFile);
    downloader.SetMaxSize(kMaxModuleSize, "more than 64 MiB, too large for a COD module");
}

void ConfigureBatchRetries(platform::UrlGrabber& grabber, int retries) {
    platform::RetryPolicy policy;
    policy.retries = retries;
    policy.backOff = true;
    policy.longestWait = kBatchLongestWait;
    grabber.SetRetryPolicy(policy);
}

void ConfigureBatchTimeLimit(platform::UrlGrabber& grabber, std::chrono::seconds limit) {
    grabber.SetMaxTime(limit);
    grabber.SetRateFloor(0, std::chrono::milliseconds(0));
}

}  // namespace shell

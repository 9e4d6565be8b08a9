/*
 * Applies fixed settings to a grabber its caller owns and keeps no state between calls. The
 * descriptor, module and text set-ups each start from the same shared settings and add an output
 * mode, the first two also a size limit. The shared settings include a retry policy, so
 * ConfigureBatchRetries has to come after a set-up, or its policy is replaced.
 */
#include "store/downloader_settings.h"

#include <chrono>
#include <cstdint>

#include "retrieval/descriptor.h"
#include "retrieval/module_check.h"

namespace shell {
namespace {

constexpr const char* kAgent = "JEDI-VCL";

// The window waits for a server that asks it to, but not so long that its user thinks it hung.
constexpr int kWindowRetries = 3;
constexpr std::chrono::seconds kWindowLongestWait{60};
// A server's request to pause for 90 seconds is within this limit but beyond the window's 60.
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
    grabber.SetMaxSize(static_cast<std::int64_t>(retrieval::kLargestDescriptor), retrieval::kTooLargeForADescriptor);
}

void ConfigureModuleDownloader(platform::UrlGrabber& downloader) {
    ConfigureCommon(downloader);
    downloader.SetOutputMode(platform::OutputMode::omFile);
    downloader.SetMaxSize(retrieval::kLargestModule, retrieval::kTooLargeForAModule);
}

void ConfigureTextGrabber(platform::UrlGrabber& grabber) {
    ConfigureCommon(grabber);
    grabber.SetOutputMode(platform::OutputMode::omStream);
}

// Hands over a complete new policy, so nothing of the shared one remains, neither its retry count
// nor its shorter longest wait.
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

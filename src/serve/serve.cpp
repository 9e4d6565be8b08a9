/*
 * Checks a folder and an address, serves the folder's packages over HTTP and writes the access
 * log. Start creates the site, then the log, then the service, because the service's two callbacks
 * refer to the first two. RunServe announces the addresses once the service listens, then waits
 * for the stop request. Access lines written before the announcement are held in the log and
 * follow it.
 */
#include "serve/serve.h"

#include "platform/files/folders.h"
#include "platform/files/shown_path.h"
#include "platform/net/http_service.h"
#include "serve/package_site.h"
#include "serve/site_text.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace shell {
namespace {

// Whether `text` is a dotted IPv4 address: four decimal parts of 0 to 255.
bool IsIPv4(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The length is tested before std::stoi runs, so the conversion sees one to three digits
        // and cannot throw. An empty part, as in "1..2.3" or after a final dot, is refused here,
        // and so is 256.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool IsMachineAddress(const std::string& address, const std::vector<std::string>& machine) {
    if (!IsIPv4(address)) return false;
    return address == "0.0.0.0" || address.rfind("127.", 0) == 0 ||
           std::find(machine.begin(), machine.end(), address) != machine.end();
}

// One request's line in the access log, written whole: requests are served on several threads.
// Lines wait until the server's announcement is written, so that they never come before it.
class AccessLog {
public:
    explicit AccessLog(std::FILE* out) : out_(out) {}
    void Write(const platform::HttpRequest& request, int status, std::int64_t sent) {
        if (out_ == nullptr) return;
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // Built before the lock is taken, so threads wait for each other only while a line is held
        // or written.
        const std::string line =
            AccessLine(now, request.client, request.method, request.target, request.version, status, sent) + "\n";
        std::lock_guard<std::mutex> hold(mutex_);
        if (!announced_) {
            held_ += line;
            return;
        }
        std::fputs(line.c_str(), out_);
        std::fflush(out_);
    }

    // Writes the text and the held lines and sets the flag under one lock, so no access line can
    // slip in between or be left behind in held_.
    void Announce(const std::string& text) {
        if (out_ == nullptr) return;
        std::lock_guard<std::mutex> hold(mutex_);
        std::fputs((text + held_).c_str(), out_);
        std::fflush(out_);
        held_.clear();
        announced_ = true;
    }

private:
    std::FILE* out_;
    std::mutex mutex_;  // guards what follows
    bool announced_ = false;
    std::string held_;
};

}  // namespace

// Members are destroyed in reverse order: the service goes before the log and the site that its
// callbacks use. Keep it declared after them.
struct PackageServer::State {
    std::unique_ptr<PackageSite> site;
    std::unique_ptr<AccessLog> log;
    std::unique_ptr<platform::HttpService> service;
    std::string bind;
};

PackageServer::PackageServer() : state_(std::make_unique<State>()) {}

PackageServer::~PackageServer() { Stop(); }

platform::Result<> PackageServer::Start(const ServeOptions& options, std::FILE* log) {
    const std::string shown = platform::ShownPath(options.folder);
    if (!platform::DirectoryExists(options.folder))
        return platform::Failure{platform::PathExists(options.folder) ? platform::FailureKind::kNotAFolder
                                                                      : platform::FailureKind::kNoSuchFolder,
                                 shown, {}};
    state_->site = std::make_unique<PackageSite>(options.folder);
    if (state_->site->Packages().empty()) return platform::Failure{platform::FailureKind::kHoldsNoPackage, shown, {}};
    state_->bind = options.bind.empty() ? "0.0.0.0" : options.bind;
    if (!IsMachineAddress(state_->bind, platform::MachineIPv4Addresses()))
        return platform::Failure{platform::FailureKind::kNotAnIPv4AddressOfThisMachine, options.bind, {}};
    state_->log = std::make_unique<AccessLog>(log);
    // The callbacks run after Start has returned, so they refer to the objects that state_ owns
    // and to nothing local.
    const PackageSite& site = *state_->site;
    AccessLog& access = *state_->log;
    state_->service = std::make_unique<platform::HttpService>(
        [&site](const platform::HttpRequest& request) { return site.Answer(request); },
        [&access](const platform::HttpRequest& request, int status, std::int64_t sent) {
            access.Write(request, status, sent);
        });
    std::string reason;
    platform::Failure failure;
    switch (state_->service->Start(state_->bind, options.port, reason)) {
    case platform::HttpService::Failure::None:
        return {};
    case platform::HttpService::Failure::PortInUse:
        failure = {platform::FailureKind::kPortInUse, std::to_string(options.port), {}};
        break;
    case platform::HttpService::Failure::AddressNotAvailable:
        failure = {platform::FailureKind::kNotAnAddressOfThisMachine, options.bind, {}};
        break;
    case platform::HttpService::Failure::Other:
        failure = {platform::FailureKind::kCannotServe, state_->bind + " port " + std::to_string(options.port), reason};
        break;
    }
    // Port and Stop test this pointer; with the service gone, Port gives 0 and Stop does nothing.
    state_->service.reset();
    return failure;
}

int PackageServer::Port() const { return state_->service ? state_->service->Port() : 0; }

std::vector<std::string> PackageServer::Addresses() const {
    std::vector<std::string> hosts;
    if (state_->bind != "0.0.0.0") hosts.push_back(state_->bind);
    else hosts = platform::MachineIPv4Addresses();
    if (hosts.empty()) hosts.push_back("127.0.0.1");
    std::vector<std::string> addresses;
    // Takes the port from the service, not from the options, where 0 asks the system to pick one.
    // Before a successful Start the port here would be 0.
    for (const auto& host : hosts) addresses.push_back("http://" + host + ":" + std::to_string(Port()) + "/");
    return addresses;
}

void PackageServer::Announce(const std::string& text) {
    if (state_->log) state_->log->Announce(text);
}

// RunServe calls this and the destructor calls it again; the service object itself stays until the
// state is destroyed.
void PackageServer::Stop() {
    if (state_->service) state_->service->Stop();
}

int RunServe(const ServeOptions& options, std::FILE* out, std::FILE* err, const platform::StopRequest& stop) {
    PackageServer server;
    if (const platform::Result<> started = server.Start(options, out); !started) {
        std::fprintf(err, "ota-downloader: %s\n", started.failure().Text().c_str());
        return 2;
    }
    // The server is already listening here. Requests answered while this text is put together have
    // their lines held until Announce.
    std::string announcement =
        "Serving the packages in " + platform::ShownPath(options.folder) + ". Open on the handset:\n";
    for (const auto& address : server.Addresses()) announcement += "  " + address + "\n";
    server.Announce(announcement + "Press Ctrl+C to stop.\n");
    stop.Wait();
    server.Stop();
    return 0;
}

}  // namespace shell

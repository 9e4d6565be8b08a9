// What the downloaders of one run share: the bound on requests to each server at once and the
// pauses servers asked for. Whoever starts a run (the window, a batch run, a test) makes one and
// gives it to each downloader it creates; runs with contexts of their own never wait for each other.
//
// A connection a system's HTTP client keeps open for reuse is not part of it: that cache belongs
// to the client library, which is set up once for the process.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/net/host_gate.h"

namespace platform {

class NetworkContext {
public:
    // At most `requestsPerHost` requests to one server at once; 0: no cap.
    explicit NetworkContext(int requestsPerHost = 0) : hosts_(std::make_shared<HostGates>(requestsPerHost)) {}
    NetworkContext(const NetworkContext&) = delete;
    NetworkContext& operator=(const NetworkContext&) = delete;

    // A downloader's worker may still let go of a slot after its downloader, or this context, is
    // gone, so each transfer holds the gates it took its slot from.
    const std::shared_ptr<HostGates>& Hosts() const { return hosts_; }

    // The server `address` names is a web archive, which all its users share: at most
    // `requestsAtOnce` requests go to it at once, whatever the cap for other servers, and once it
    // refuses or resets a connection (it then turns new ones away for a while, counted from the last
    // attempt) no request goes to it for `firstBlock`, doubling with each such block in a row.
    void TreatAsArchive(const std::string& address, int requestsAtOnce, std::chrono::milliseconds firstBlock);

private:
    std::shared_ptr<HostGates> hosts_;
};

}  // namespace platform

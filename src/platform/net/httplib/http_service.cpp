// The HTTP service on cpp-httplib: the library parses requests and keeps connections; every request
// goes to the one handler, through the library's pre-routing hook, before the library would read a
// body or look for a route of its own.
#include "platform/net/http_service.h"

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace platform {
namespace {

// The body bytes a response on this thread has written so far. The library writes a response and
// then logs it on the thread that read the request, so the count needs no lock.
thread_local std::int64_t sentBytes = 0;

// Binding fails while another program listens on the port. Linux's SO_REUSEADDR only lets a new
// listener take a port whose old connections are closing; Windows' exclusive use keeps another
// program from taking the port over. (The library's default, SO_REUSEPORT, would let two servers
// share one port unnoticed.)
void ListeningSocketOptions(socket_t sock) {
    int yes = 1;
#ifdef _WIN32
    ::setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
#else
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
#endif
}

int LastSocketError() {
#ifdef _WIN32
    return ::WSAGetLastError();
#else
    return errno;
#endif
}

HttpService::Failure FailureOf(int code) {
#ifdef _WIN32
    if (code == WSAEADDRINUSE || code == WSAEACCES) return HttpService::Failure::PortInUse;
    if (code == WSAEADDRNOTAVAIL) return HttpService::Failure::AddressNotAvailable;
#else
    if (code == EADDRINUSE) return HttpService::Failure::PortInUse;
    if (code == EADDRNOTAVAIL) return HttpService::Failure::AddressNotAvailable;
#endif
    return HttpService::Failure::Other;
}

HttpRequest RequestOf(const httplib::Request& req) {
    HttpRequest request{req.method, req.target, req.version, req.remote_addr, {}};
    for (const auto& [key, value] : req.headers) {
        // The library adds the peer's and its own address among the headers.
        if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" || key == "LOCAL_PORT") continue;
        request.headers.emplace_back(key, value);
    }
    return request;
}

void Send(HttpResponse response, httplib::Response& res) {
    res.status = response.status;
    for (const auto& [key, value] : response.headers) res.set_header(key, value);
    if (response.length <= 0 || !response.body) {
        if (!response.contentType.empty()) res.set_header("Content-Type", response.contentType);
        res.set_header("Content-Length", std::to_string(response.length > 0 ? response.length : 0));
        return;
    }
    res.set_content_provider(
        static_cast<std::size_t>(response.length), response.contentType,
        [body = std::move(response.body)](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[64 * 1024];
            const std::size_t got = body(static_cast<std::int64_t>(offset), buffer, std::min(length, sizeof buffer));
            if (got == 0 || !sink.write(buffer, got)) return false;
            sentBytes += static_cast<std::int64_t>(got);
            return true;
        });
}

}  // namespace

struct HttpService::Impl {
    httplib::Server server;
    std::thread listener;
    std::atomic<bool> listening{false};
    int port = 0;
};

HttpService::HttpService(HttpHandler handler, HttpLogger logger) : impl_(std::make_unique<Impl>()) {
    auto& server = impl_->server;
    server.set_socket_options(ListeningSocketOptions);
    // A response's head and body go out as soon as they are written, never held back for an
    // acknowledgement; a handset fetching a package's modules one after another keeps its
    // connection for all of them.
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(1000);
    // Stop waits for every connection's thread, and the library lets an idle kept connection go
    // only when its keep-alive time runs out: one second bounds how long an end request waits for
    // a browser that keeps its connection open, and is ample between the requests for one package.
    server.set_keep_alive_timeout(1);
    // Nothing here takes a request body: a client that sends one is answered without it being read.
    server.set_payload_max_length(64 * 1024);
    server.set_pre_routing_handler([handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        sentBytes = 0;
        // The handler answers Range itself, with the checks the library leaves out (a range past
        // the end); the library must then send the answer as it stands. The request object is the
        // library's own, writable one: only the parameter is const.
        const_cast<httplib::Request&>(req).ranges.clear();
        Send(handler(RequestOf(req)), res);
        return httplib::Server::HandlerResponse::Handled;
    });
    server.set_logger([logger = std::move(logger)](const httplib::Request& req, const httplib::Response& res) {
        logger(RequestOf(req), res.status, sentBytes);
        sentBytes = 0;
    });
}

HttpService::~HttpService() { Stop(); }

HttpService::Failure HttpService::Start(const std::string& address, int port, std::string& reason) {
    auto& server = impl_->server;
    const int bound = port == 0 ? server.bind_to_any_port(address) : (server.bind_to_port(address, port) ? port : -1);
    if (bound < 0) {
        const int code = LastSocketError();
        reason = std::system_category().message(code);
        return FailureOf(code);
    }
    impl_->port = bound;
    impl_->listening = true;
    impl_->listener = std::thread([this] {
        impl_->server.listen_after_bind();
        impl_->listening = false;
    });
    // Stop only takes effect once the listener runs; it starts at once.
    while (impl_->listening && !server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Failure::None;
}

int HttpService::Port() const { return impl_->port; }

void HttpService::Stop() {
    if (!impl_->listener.joinable()) return;
    impl_->server.stop();
    impl_->listener.join();
}

}  // namespace platform

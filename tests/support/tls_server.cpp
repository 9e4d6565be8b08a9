/*
 * Serves one fixed HTTPS reply on a loopback port from a background thread. The constructor loads
 * the certificate, builds the reply and listens before it starts the thread, so a client can
 * connect as soon as it returns. The thread takes clients one after another: handshake, request up
 * to the blank line, reply, close. Destruction sets the stop flag, shuts the listener down to wake
 * the accept, joins the thread and only then closes the descriptor.
 */
#include "support/tls_server.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <csignal>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace fs = std::filesystem;

TestCertificate MakeTestCertificate(const fs::path& folder) {
    TestCertificate made{folder / "cert.pem", folder / "key.pem"};
    // The key is left unencrypted (-nodes) so that it loads without a passphrase. The single
    // quotes let the folder's path hold spaces, but not a single quote.
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                made.key.string() + "' -out '" + made.certificate.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a test certificate");
    return made;
}

// Freed as a member, after the destructor's body has joined the thread that uses it.
struct TlsServer::Context {
    SSL_CTX* ssl = SSL_CTX_new(TLS_server_method());
    ~Context() { SSL_CTX_free(ssl); }
};

TlsServer::TlsServer(const TestCertificate& certificate, std::string body) : context_(std::make_unique<Context>()) {
    if (context_->ssl == nullptr ||
        SSL_CTX_use_certificate_chain_file(context_->ssl, certificate.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_->ssl, certificate.key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test certificate cannot be used");
    reply_ = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero for the system to choose; getsockname then writes the chosen one
    // back into the address.
    socklen_t length = sizeof(address);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Saved first, because close may overwrite errno. The destructor does not run when a
        // constructor throws, so the socket has to be closed here.
        const int error = errno;
        if (listener_ >= 0) ::close(listener_);
        throw std::system_error(error, std::generic_category(), "TlsServer cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // Comes last, since the thread reads the context, the reply and the listener as soon as it
    // runs.
    thread_ = std::thread([this] { Serve(); });
}

TlsServer::~TlsServer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);  // wakes the accept
    // Closing the listener before the join would let its number be reused while the thread may
    // still pass it to accept.
    thread_.join();
    ::close(listener_);
}

std::string TlsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// One connection at a time: the tests make one request each.
void TlsServer::Serve() {
    // OpenSSL writes to the socket with write(): a client that hung up (one that refused the
    // certificate) must give this thread EPIPE, not end the test program with SIGPIPE. The signal
    // is directed at the writing thread, so blocking it here is enough.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    while (!stopping_) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // Only an interrupted accept is tried again; another error, or the shutdown, ends the
            // thread.
            if (stopping_ || errno != EINTR) return;
            continue;
        }
        Answer(client);
        ::close(client);
    }
}

void TlsServer::Answer(int client) {
    // A client that goes quiet cannot hold the server, nor the test that waits for it.
    const timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    SSL* ssl = SSL_new(context_->ssl);
    SSL_set_fd(ssl, client);
    // A client that refuses the certificate makes this fail, so it is not counted and gets no
    // reply.
    if (SSL_accept(ssl) == 1) {
        ++handshakes_;
        std::string request;
        char buffer[4096];
        // The request may come in pieces, so the blank line is searched for in all that has
        // arrived. A close, an error or a timeout leaves the loop without it, and then nothing is
        // sent.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = SSL_read(ssl, buffer, sizeof(buffer));
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        if (request.find("\r\n\r\n") != std::string::npos) {
            SSL_write(ssl, reply_.data(), static_cast<int>(reply_.size()));
            SSL_shutdown(ssl);
        }
    }
    // OpenSSL keeps its errors per thread; leftovers of this client would otherwise show up with
    // the next one. SSL_free leaves the descriptor open, and Serve closes it.
    ERR_clear_error();
    SSL_free(ssl);
}

}  // namespace testsupport

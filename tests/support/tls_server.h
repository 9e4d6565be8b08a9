// A small HTTPS server on loopback for the tests of certificate checks (Linux, OpenSSL): it
// answers every request with one fixed reply over TLS, under a certificate the test made, and
// closes the connection. A client that refuses the certificate simply ends the handshake.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace testsupport {

// A throwaway certificate for 127.0.0.1 and its key, written into `folder` as cert.pem and
// key.pem by the openssl command; valid for two days. Throws when openssl fails.
struct TestCertificate {
    std::filesystem::path certificate;
    std::filesystem::path key;
};
TestCertificate MakeTestCertificate(const std::filesystem::path& folder);

class TlsServer {
public:
    // Listens on 127.0.0.1 at an ephemeral port. Throws when the certificate or key cannot be used.
    TlsServer(const TestCertificate& certificate, std::string body);
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::string url(const std::string& path) const;
    // Handshakes that completed, so that a test can tell a refused certificate from no contact.
    int Handshakes() const { return handshakes_; }

private:
    void Serve();
    void Answer(int client);

    struct Context;
    std::unique_ptr<Context> context_;
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> handshakes_{0};
    std::thread thread_;
};

}  // namespace testsupport

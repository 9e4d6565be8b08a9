// The certificate checks of the Linux downloader against a loopback HTTPS server whose certificate
// the test has just made: refused as untrusted by default, trusted once SSL_CERT_FILE or
// SSL_CERT_DIR names it, as with curl and OpenSSL.
#include "platform/net/url_grabber.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "support/temp_folder.h"
#include "support/tls_server.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace fs = std::filesystem;

// Sets a variable of the environment for the life of the object, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class CertificateTest : public ::testing::Test {
protected:
    CertificateTest()
        : certificate_(testsupport::MakeTestCertificate(temp_.path())), server_(certificate_, "MIDlet-Name: A\n") {
        grabber_.SetConnectTimeout(5s);
        grabber_.SetStallTimeout(5s);
        grabber_.OnDoneStream = [this](UrlGrabber&, std::string_view body, std::int64_t, const std::string&,
                                       const Response&) { body_ = std::string(body); };
        grabber_.OnError = [this](UrlGrabber&, const std::string& text) { error_ = text; };
    }

    // Fetches the server's one reply with the environment as the test set it; false when neither
    // the body nor an error came within the deadline.
    bool Fetch() {
        body_.reset();
        error_.reset();
        if (!grabber_.SetUrl(server_.url("/a.jad"))) return false;
        grabber_.Start();
        std::mutex mutex;
        std::condition_variable over;
        bool finished = false;
        bool expired = false;
        std::thread deadline([&] {
            std::unique_lock lock(mutex);
            if (!over.wait_for(lock, 120s, [&] { return finished; })) {
                expired = true;
                queue_.Notify();
            }
        });
        queue_.RunUntil([&] {
            std::lock_guard lock(mutex);
            return body_ || error_ || expired;
        });
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        over.notify_all();
        deadline.join();
        grabber_.Stop();
        return body_ || error_;
    }

    testsupport::TempFolder temp_;
    testsupport::TestCertificate certificate_;
    testsupport::TlsServer server_;
    NetworkContext network_;
    UiQueue queue_;
    UrlGrabber grabber_{network_, queue_};
    std::optional<std::string> body_;
    std::optional<std::string> error_;
};

TEST_F(CertificateTest, AnUnknownCertificateIsRefusedInPlainWords) {
    // Unset and empty alike leave the system's certificates alone.
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("")}) {
        SCOPED_TRACE(value ? "empty" : "unset");
        ScopedEnvironment file("SSL_CERT_FILE", value);
        ScopedEnvironment folder("SSL_CERT_DIR", value);
        ASSERT_TRUE(Fetch());
        EXPECT_FALSE(body_);
        EXPECT_THAT(error_.value_or(""), StartsWith("Could not download " + server_.url("/a.jad") +
                                                    ": the server's certificate is not trusted ("));
    }
    EXPECT_EQ(server_.Handshakes(), 0);
}

TEST_F(CertificateTest, SslCertFileAndSslCertDirAreTrusted) {
    // A folder of certificates is looked up by the hash of their subject, as `openssl rehash` names them.
    const fs::path folder = temp_.path() / "trusted";
    fs::create_directory(folder);
    fs::copy_file(certificate_.certificate, folder / "mirror.pem");
    ASSERT_EQ(std::system(("openssl rehash '" + folder.string() + "' >/dev/null 2>&1").c_str()), 0);

    const struct {
        const char* name;
        std::optional<std::string> file;
        std::optional<std::string> folder;
    } cases[] = {
        {"SSL_CERT_FILE", certificate_.certificate.string(), std::nullopt},
        {"SSL_CERT_DIR", std::nullopt, folder.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment file("SSL_CERT_FILE", c.file);
        ScopedEnvironment dir("SSL_CERT_DIR", c.folder);
        ASSERT_TRUE(Fetch());
        EXPECT_EQ(error_.value_or(""), "");
        EXPECT_EQ(body_.value_or(""), "MIDlet-Name: A\n");
    }
}

TEST_F(CertificateTest, AnUnreadableCertificateFileIsNamed) {
    const fs::path missing = temp_.path() / "missing.pem";
    ScopedEnvironment file("SSL_CERT_FILE", missing.string());
    ASSERT_TRUE(Fetch());
    EXPECT_FALSE(body_);
    EXPECT_THAT(error_.value_or(""), StartsWith("Could not download " + server_.url("/a.jad") +
                                                ": the trusted certificates could not be read ("));
    EXPECT_THAT(error_.value_or(""), HasSubstr(missing.string()));
}

}  // namespace
}  // namespace platform

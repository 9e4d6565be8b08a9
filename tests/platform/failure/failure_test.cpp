// Each kind of failure is worded once, and the same on Linux (libcurl) and Windows (WinINet, run
// under Wine): the same table runs on both, and its expected texts have no system in them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/failure/result.h"
#include "platform/handoff/ui_queue.h"
#include "platform/net/recorded_grabber.h"
#include "platform/net/url_grabber.h"
#include "support/http_server.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpServer;
using testsupport::Reply;

// A failure is a kind, a subject such as an address or path, and a detail. The kind decides what
// becomes of the detail: a refused connection drops it, a timeout lets it replace "timed out", an
// untrusted certificate puts it in parentheses. Rows with an empty subject or detail check that no
// stray colon or parentheses are left behind.
TEST(FailureTextTest, EachKindIsWordedOnce) {
    const std::string address = "http://127.0.0.1:8080/a.cod";
    const std::string path = "/store/App/a.cod";
    const struct {
        const char* name;
        // Filled in the order kind, subject, detail; {} leaves a part empty.
        Failure failure;
        std::string text;
    } cases[] = {
        {"cannot write", {FailureKind::kCannotWrite, path, "Permission denied"}, "Cannot write " + path + ": Permission denied"},
        {"cannot create a folder", {FailureKind::kCannotCreateFolder, "/store/App", "File exists"},
         "Cannot create the folder /store/App: File exists"},
        {"no temporary folder", {FailureKind::kCannotCreateTemporaryFolder, "/store/", "No space left on device"},
         "Cannot create a temporary folder in /store/: No space left on device"},
        {"missing", {FailureKind::kMissing, path, {}}, path + ": missing"},
        {"denied", {FailureKind::kDenied, path, {}}, path + ": unreadable (permission denied)"},
        {"not a regular file", {FailureKind::kNotRegular, path, {}}, path + ": not a regular file"},
        {"unreadable", {FailureKind::kUnreadable, path, "Input/output error"}, path + ": unreadable (Input/output error)"},
        {"cannot start", {FailureKind::kCannotStart, "C:\\ota.exe", "Access is denied"},
         "Cannot start C:\\ota.exe: Access is denied"},
        {"too large", {FailureKind::kFileTooLarge, path, "more than 64 MiB, too large for a COD module"},
         path + ": more than 64 MiB, too large for a COD module"},
        {"too large, unnamed", {FailureKind::kFileTooLarge, path, {}}, path + ": too large"},
        {"not as described", {FailureKind::kNotAsDescribed, path, "shorter than the 1000 bytes of RIM-COD-Size"},
         path + ": shorter than the 1000 bytes of RIM-COD-Size"},
        {"publish refused", {FailureKind::kCannotFinishPublish, "/store/.ota-1-2.stage/", "its journal is not one this program writes"},
         "Cannot finish the publish in /store/.ota-1-2.stage/: its journal is not one this program writes"},
        {"not a folder", {FailureKind::kNotAFolder, "/store", {}}, "/store is not a folder"},
        {"no such folder", {FailureKind::kNoSuchFolder, "/store", {}}, "/store does not exist"},
        {"no package", {FailureKind::kHoldsNoPackage, "/store", {}}, "/store holds no stored package"},
        {"no descriptor", {FailureKind::kNoDescriptorFile, {}, {}}, "no .jad file"},
        {"several descriptors", {FailureKind::kSeveralDescriptorFiles, {}, "A.jad, a.jad"}, "more than one .jad file: A.jad, a.jad"},
        {"names no module", {FailureKind::kNamesNoModule, "App.jad", {}},
         "App.jad: not a valid OTA file, it names no module (RIM-COD-URL)"},
        {"loader file differs", {FailureKind::kLoaderFileDiffers, "App.alx", {}},
         "App.alx: does not name exactly the descriptor's modules"},
        {"cannot store", {FailureKind::kCannotStore, "CON.cod", "Windows reserves this name for a device"},
         "Cannot store \"CON.cod\": Windows reserves this name for a device"},
        {"not an OTA file", {FailureKind::kNotAnOtaFile, address, {}}, address + ": This is not a valid OTA file"},
        {"not an OTA file, no address", {FailureKind::kNotAnOtaFile, {}, {}}, "This is not a valid OTA file"},
        {"received instead", {FailureKind::kReceivedInstead, address, "the server sent a web page (text/html)"},
         address + ": the server sent a web page (text/html)"},
        {"port in use", {FailureKind::kPortInUse, "8080", {}}, "port 8080 is in use; choose another with --port"},
        {"not an IPv4 address here", {FailureKind::kNotAnIPv4AddressOfThisMachine, "10.9.9.9", {}},
         "10.9.9.9 is not an IPv4 address of this machine; choose one with --bind or leave it out"},
        {"not an address here", {FailureKind::kNotAnAddressOfThisMachine, "10.9.9.9", {}},
         "10.9.9.9 is not an address of this machine; choose one with --bind or leave it out"},
        {"cannot serve", {FailureKind::kCannotServe, "0.0.0.0 port 8080", "Permission denied"},
         "cannot serve on 0.0.0.0 port 8080: Permission denied"},
        // The system's words for these are left out: they would make one failure read two ways.
        {"refused", {FailureKind::kConnectionRefused, address, "Couldn't connect to server"},
         "Could not download " + address + ": connection refused"},
        {"no such host", {FailureKind::kNoSuchHost, address, "The server name or address could not be resolved"},
         "Could not download " + address + ": no such host"},
        {"reset", {FailureKind::kConnectionReset, address, {}}, "Could not download " + address + ": the connection was reset"},
        {"timed out", {FailureKind::kTimedOut, address, {}}, "Could not download " + address + ": timed out"},
        {"timed out by a rule", {FailureKind::kTimedOut, address, "the server did not answer within 2 seconds"},
         "Could not download " + address + ": the server did not answer within 2 seconds"},
        // What failed inside TLS tells which check it was: kept, in parentheses.
        {"certificate", {FailureKind::kCertificateNotTrusted, address, "self-signed certificate"},
         "Could not download " + address + ": the server's certificate is not trusted (self-signed certificate)"},
        {"certificate without words", {FailureKind::kCertificateNotTrusted, address, {}},
         "Could not download " + address + ": the server's certificate is not trusted"},
        {"trusted certificates", {FailureKind::kCertificatesUnreadable, address, "error setting certificate file"},
         "Could not download " + address + ": the trusted certificates could not be read (error setting certificate file)"},
        {"too large", {FailureKind::kTooLarge, address, "the module is larger than 64 MiB"},
         "Could not download " + address + ": the module is larger than 64 MiB"},
        {"status", {FailureKind::kHttpStatus, address, "404 Not Found"}, "Could not download " + address + ": 404 Not Found"},
        {"other download failure", {FailureKind::kDownload, address, "Empty reply from server"},
         "Could not download " + address + ": Empty reply from server"},
        {"not a COD module", {FailureKind::kNotACodModule, address, "an HTML page, not a COD module"},
         address + ": not a valid COD module: an HTML page, not a COD module"},
        {"other", {FailureKind::kOther, {}, "The grabber is not stopped, you cannot change its URL."},
         "The grabber is not stopped, you cannot change its URL."},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message. The check below does not stop the loop, so one run
        // reports each row that is worded wrongly.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.failure.Text(), c.text);
    }
}

// Covers both ways to build a result, from a plain value and from a Failure, and how a failure is
// passed on from one result type to another.
TEST(ResultTest, HoldsAValueOrAFailure) {
    const Result<int> three = 3;
    // Asserted before the value is read, since a result holds one or the other.
    ASSERT_TRUE(three);
    EXPECT_EQ(*three, 3);
    const Result<int> failed = Failure{FailureKind::kOther, {}, "no"};
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.failure().Text(), "no");
    // OTA_TRY leaves the lambda early when its argument holds a failure. The argument is a
    // Result<> and the lambda returns a Result<std::string>, so the failure has to carry over
    // between the types; on success the line after it runs.
    const auto passOn = [](bool fail) -> Result<std::string> {
        OTA_TRY(fail ? Result<>(Failure{FailureKind::kMissing, "x", {}}) : Result<>());
        return std::string("done");
    };
    EXPECT_EQ(*passOn(false), "done");
    // The failure arrives with its kind and subject unchanged: kMissing about "x" reads "x:
    // missing".
    EXPECT_EQ(passOn(true).failure().Text(), "x: missing");
    // A Result<> made from nothing counts as success, which is what a check with no value to
    // return hands back.
    EXPECT_TRUE(Result<>());
}

// A body check that finds no module, as the store's does.
class NoModule : public BodyCheck {
public:
    // Takes the address because the failure names it: the body check, not the grabber, supplies
    // the subject of the text.
    explicit NoModule(std::string address) : address_(std::move(address)) {}
    // The bytes are ignored, so the verdict is the same for any body and comes only from Finish.
    void Feed(const char*, std::size_t) override {}
    // Nothing is gathered from the body, so there is nothing to forget before another attempt.
    void Reset() override {}
    Result<> Finish() override { return Failure{FailureKind::kNotACodModule, address_, "an HTML page, not a COD module"}; }

private:
    std::string address_;
};

// The downloader's failures, produced for real against loopback: the text each system's client
// ends with is the one the table expects, on both systems.
TEST(DownloadFailureTest, ReadsTheSameOnEverySystem) {
    // The parts of a case run in the order address, prepare, text. They are functions because an
    // address holds a port that is known only while the case runs, and the expected text repeats
    // that address.
    const struct {
        const char* name;
        std::function<std::string(HttpServer&)> address;  // sets up the server, gives the address
        // Sets up the grabber before it starts. It is given the address as well, for the case
        // whose body check has to name it.
        std::function<void(UrlGrabber&, const std::string&)> prepare;
        // The exact text expected for the address, on both systems unless the next member allows
        // another.
        std::function<std::string(const std::string&)> text;
        // WinINet cannot always tell a reset from a close: on a loaded machine a connection reset
        // before the response now and then reaches it as a reply of nothing at all.
        std::function<std::string(const std::string&)> orOnWindows = {};
    } cases[] = {
        {"refused: nothing listens",
         [](HttpServer&) { return "http://127.0.0.1:" + std::to_string(testsupport::unusedPort()) + "/a.cod"; },
         [](UrlGrabber&, const std::string&) {},
         [](const std::string& a) { return "Could not download " + a + ": connection refused"; }},
        {"reset before the response",
         [](HttpServer& server) {
             // An ordinary reply that is then given a fault: the connection is to break before any
             // of the response is sent, so the body plays no part.
             Reply reply = Reply::ok("x");
             reply.fault = Reply::Fault::ResetBeforeResponse;
             server.on("/reset.cod", reply);
             return server.url("/reset.cod");
         },
         [](UrlGrabber&, const std::string&) {},
         [](const std::string& a) { return "Could not download " + a + ": the connection was reset"; },
         [](const std::string& a) { return "Could not download " + a + ": Empty reply from server"; }},
        {"timed out: the server accepts and never answers",
         [](HttpServer& server) {
             // The connection itself succeeds here, which sets this case apart from the refused
             // one: only the answer is lacking.
             Reply reply = Reply::ok("x");
             reply.fault = Reply::Fault::Silent;
             server.on("/silent.cod", reply);
             return server.url("/silent.cod");
         },
         [](UrlGrabber& grabber, const std::string&) {
             // The two limits add up to the 500 milliseconds in the expected text, 200 and 300, so
             // changing either means changing the text. They are short to keep the case far below
             // the 60 seconds the loop waits.
             grabber.SetConnectTimeout(200ms);
             grabber.SetStallTimeout(300ms);
         },
         [](const std::string& a) { return "Could not download " + a + ": the server did not answer within 500 milliseconds"; }},
        {"too large",
         [](HttpServer& server) {
             // Five bytes against the limit of three set below. The words given to SetMaxSize with
             // the limit come back as the end of the failure's text.
             server.on("/big.cod", Reply::ok("12345"));
             return server.url("/big.cod");
         },
         [](UrlGrabber& grabber, const std::string&) { grabber.SetMaxSize(3, "the module is larger than 3 bytes"); },
         [](const std::string& a) { return "Could not download " + a + ": the module is larger than 3 bytes"; }},
        {"an HTTP status",
         [](HttpServer& server) {
             // The code and the reason are given apart and come back joined, as "404 Not Found".
             server.on("/gone.cod", Reply::withStatus(404, "Not Found"));
             return server.url("/gone.cod");
         },
         [](UrlGrabber&, const std::string&) {},
         [](const std::string& a) { return "Could not download " + a + ": 404 Not Found"; }},
        {"not a COD module",
         [](HttpServer& server) {
             // Sent with a success status, so the transfer itself has nothing to complain of and
             // the failure comes from the body check.
             server.on("/page.cod", Reply::ok("<!DOCTYPE html><html>Moved</html>"));
             return server.url("/page.cod");
         },
         [](UrlGrabber& grabber, const std::string& a) { grabber.SetBodyCheck(std::make_shared<NoModule>(a)); },
         [](const std::string& a) { return a + ": not a valid COD module: an HTML page, not a COD module"; }},
    };
    // Each case gets its own network, queue, server and grabber, so a fault or a timeout set for
    // one cannot reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkContext network;
        UiQueue queue;
        HttpServer server;
        // Declared after the network, the queue and the server, and so destroyed before them: the
        // grabber is gone while the things it uses still exist.
        testing::RecordedGrabber recorded(network, queue);
        // Comes before prepare and Start, as it registers the server's reply and yields the
        // address they both need.
        const std::string address = c.address(server);
        c.prepare(recorded.grabber, address);
        recorded.Start(address);
        // Keeps running the queue on this thread until the recorder has seen the end of the
        // download. The 60 seconds are only a ceiling for a run that hangs; without an end the
        // checks below would mean nothing.
        ASSERT_TRUE(testing::PumpUntil(queue, [&] { return recorded.Ended(); }, 60s));
        EXPECT_EQ(recorded.done, 0);
        // Exactly one error and no completion: a failure is reported once. The assertion also
        // guards the reads of errors[0] below.
        ASSERT_EQ(recorded.errors.size(), 1u);
#ifdef _WIN32
        // Only the exact alternative text skips the check below; any other wording still has to
        // match the common one. Cases that set no alternative hold an empty function, which throws
        // when called, so it is tested first.
        if (c.orOnWindows && recorded.errors[0] == c.orOnWindows(address)) continue;
#endif
        EXPECT_EQ(recorded.errors[0], c.text(address));
    }
}

}  // namespace
}  // namespace platform

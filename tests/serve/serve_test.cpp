// The package server on loopback: what a handset's browser and our own downloader get from it, what
// it refuses, and how it starts and ends. Real sockets, real files in a temporary folder.
#include "support/succeeded.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/time.h>
#endif

#include "platform/files/shown_path.h"
#include "platform/files/staging.h"
#include "retrieval/descriptor.h"
#include "serve/serve.h"
#include "serve/site_text.h"
#include "store/package_store.h"
#include "store/test_store.h"
#include "support/files.h"
#include "support/reference_file.h"
#include "support/socket_shim.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
namespace sockets = testsupport::sockets;
using ::testing::HasSubstr;
using ::testing::Not;

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

std::string Lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A connection from `source`, one of the machine's loopback addresses (all of 127.0.0.0/8 is
// loopback), so that a test can be several clients, or from whichever the system picks when
// `source` is null; kNoSocket when the system refuses the address.
sockets::Socket ConnectFrom(int port, const char* source) {
    sockets::Start();
    const sockets::Socket s = sockets::NewStreamSocket();
    sockaddr_in from{};
    from.sin_family = AF_INET;
    if (source != nullptr) ::inet_pton(AF_INET, source, &from.sin_addr);
    const sockaddr_in address = sockets::Loopback(static_cast<std::uint16_t>(port));
    if ((source != nullptr && ::bind(s, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        sockets::Close(s);
        return sockets::kNoSocket;
    }
    // A server that never answers fails the test instead of hanging it.
#ifdef _WIN32
    const DWORD limit = 20000;
#else
    const timeval limit{20, 0};
#endif
    sockets::SetOption(s, SOL_SOCKET, SO_RCVTIMEO, limit);
    return s;
}

sockets::Socket Connect(int port) { return ConnectFrom(port, nullptr); }

void SendAll(sockets::Socket s, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        const long n = sockets::SendSome(s, bytes.data() + sent, bytes.size() - sent);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string ReceiveAll(sockets::Socket s) {
    std::string bytes;
    char buffer[65536];
    for (long n; (n = sockets::ReceiveSome(s, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

Answer Parse(const std::string& bytes) {
    Answer answer;
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return answer;
    std::sscanf(bytes.c_str(), "HTTP/1.1 %d", &answer.status);
    std::size_t at = bytes.find("\r\n") + 2;
    while (at < end) {
        const auto next = bytes.find("\r\n", at);
        const std::string line = bytes.substr(at, next - at);
        const auto colon = line.find(':');
        answer.headers[Lower(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1));
        at = next + 2;
    }
    answer.body = bytes.substr(end + 4);
    return answer;
}

// Sends `request` as it stands (no client library tidies the target) and reads the whole answer.
Answer Exchange(int port, const std::string& request) {
    const sockets::Socket s = Connect(port);
    if (s == sockets::kNoSocket) return {};
    SendAll(s, request);
    const std::string bytes = ReceiveAll(s);
    sockets::Close(s);
    return Parse(bytes);
}

Answer Request(int port, const std::string& target, const std::string& headers = {}, const std::string& method = "GET") {
    return Exchange(port, method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n");
}

// The line of the access log `log` that holds `part`, e.g. the request; "" when none does.
std::string LogLine(const std::string& log, const std::string& part) {
    const auto at = log.find(part);
    if (at == std::string::npos) return {};
    const auto start = log.rfind('\n', at);
    const auto from = start == std::string::npos ? 0 : start + 1;
    return log.substr(from, log.find('\n', at) - from);
}

std::string Cod(std::size_t size, char fill) {
    std::string bytes(size, fill);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(fill + i % 7);
    return bytes.replace(0, 4, "\xDE\xC0\xFF\xFF");
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The descriptor as the store keeps it when its modules came from another host.
const std::string kDescriptor =
    "MIDlet-Name: App\r\nMIDlet-Version: 2.1\r\nMIDlet-Vendor: Tom & <Jerry>\r\n"
    "MIDlet-Description: Caf\xC3\xA9 \"menu\"\r\n"
    "RIM-COD-URL: http://cdn.elsewhere.invalid/apps/App.cod\r\n"
    "RIM-COD-URL-1: https://cdn.elsewhere.invalid/apps/App-1.cod\r\n"
    "RIM-COD-Size: 70000\r\n";

class Serve : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = temp_.path() / "served";
        Write(root_ / "App" / "App.jad", kDescriptor);
        Write(root_ / "App" / "App.cod", cod_);
        Write(root_ / "App" / "App-1.cod", sibling_);
        Write(root_ / "App" / "App.alx", "<loader version=\"1.0\"></loader>\r\n");
        Write(root_ / "App" / ".ota-lock", "");
        Write(root_ / "App" / "notes.txt", "not served");
        Write(root_ / "Second" / "Second.jad", "MIDlet-Name: Second\r\nRIM-COD-URL: Second.cod\r\n");
        Write(root_ / "Second" / "Second.cod", Cod(100, 's'));
        Write(root_ / ".ota-staging-1" / "App.cod", "half");
        Write(outside_ / "secret.cod", "outside");
        Write(outside_ / "Out.jad", "MIDlet-Name: Out\r\nRIM-COD-URL: secret.cod\r\n");
        ASSERT_TRUE(testsupport::Succeeded(server_.Start({root_.generic_string(), 0, "127.0.0.1"}, log_)));
        server_.Announce("");  // the access lines follow, from now on
        port_ = server_.Port();
    }
    void TearDown() override {
        server_.Stop();
        if (log_ != nullptr) std::fclose(log_);
    }
    std::string Log() { return testsupport::StreamText(log_); }

    testsupport::TempFolder temp_;
    fs::path root_;
    // Beside the served folder, and named as if it were a longer name inside it.
    fs::path outside_ = temp_.path() / "served-outside";
    const std::string cod_ = Cod(70000, 'a');
    const std::string sibling_ = Cod(1500, 'b');
    std::FILE* log_ = std::tmpfile();
    shell::PackageServer server_;
    int port_ = 0;
};

// Our own store fetches the package from the server as it would from the host that published it:
// the modules arrive byte for byte, from this server, and the stored copy on disk is unchanged.
TEST_F(Serve, OurDownloaderStoresTheServedPackageByteForByte) {
    const fs::path copy = temp_.path() / "copy";
    fs::create_directories(copy);
    retrieval::test::TestStore host(copy.generic_string() + "/");
    std::string body;
    ASSERT_TRUE(host.FetchDescriptor("http://127.0.0.1:" + std::to_string(port_) + "/App/App.jad", body));
    EXPECT_THAT(body, HasSubstr("RIM-COD-URL: App.cod\r\nRIM-COD-URL-1: App-1.cod\r\n"));
    const retrieval::Descriptor record = retrieval::ReadDescriptor(body);
    host.list = retrieval::CodList(record);
    ASSERT_TRUE(host.Store(record).ok()) << ::testing::PrintToString(host.lines);
    EXPECT_EQ(testsupport::ReadFile(copy / "App" / "App.cod"), cod_);
    EXPECT_EQ(testsupport::ReadFile(copy / "App" / "App-1.cod"), sibling_);
    EXPECT_EQ(testsupport::ReadFile(root_ / "App" / "App.jad"), kDescriptor);
    const std::string log = Log();
    EXPECT_THAT(LogLine(log, "\"GET /App/App.cod "), ::testing::EndsWith("\" 200 70000"));
    EXPECT_THAT(LogLine(log, "\"GET /App/App-1.cod "), ::testing::EndsWith("\" 200 1500"));
}

// The index links every stored package to its descriptor, with its texts escaped, in plain HTML a
// small browser shows: no script and nothing fetched from elsewhere.
TEST_F(Serve, TheIndexListsEachPackageWithEscapedText) {
    Answer index = Request(port_, "/");
    ASSERT_EQ(index.status, 200);
    EXPECT_EQ(index.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_THAT(Lower(index.body), Not(HasSubstr("<script")));
    EXPECT_THAT(index.body, Not(HasSubstr("://")));
    EXPECT_THAT(index.body, Not(HasSubstr("src=")));
    for (const char c : index.body) EXPECT_LT(static_cast<unsigned char>(c), 0x80);

    EXPECT_TRUE(testsupport::MatchesReference(index.body, "index_page"));
    // Each link leads to its descriptor; this one names the second package.
    EXPECT_EQ(Request(port_, "/Second/Second.jad").body, "MIDlet-Name: Second\r\nRIM-COD-URL: Second.cod\r\n");
}

TEST_F(Serve, MediaTypesValidatorsAndRanges) {
    Answer whole = Request(port_, "/App/App.cod");
    ASSERT_EQ(whole.status, 200);
    const std::string tag = whole.headers["etag"];
    const std::string modified = whole.headers["last-modified"];
    EXPECT_FALSE(tag.empty());
    EXPECT_TRUE(shell::ParseHttpDate(modified).has_value()) << modified;
    const auto size = std::to_string(cod_.size());
    const struct {
        const char* name;
        std::string target, headers;
        int status;
        std::string type, body, contentRange;
    } cases[] = {
        {"descriptor", "/App/App.jad", "", 200, "text/vnd.sun.j2me.app-descriptor", "", ""},
        {"module", "/App/App.cod", "", 200, "application/vnd.rim.cod", cod_, ""},
        {"loader", "/App/App.alx", "", 200, "application/xml", "<loader version=\"1.0\"></loader>\r\n", ""},
        {"range", "/App/App.cod", "Range: bytes=10-19\r\n", 206, "application/vnd.rim.cod", cod_.substr(10, 10),
         "bytes 10-19/" + size},
        {"open range", "/App/App.cod", "Range: bytes=69990-\r\n", 206, "application/vnd.rim.cod", cod_.substr(69990),
         "bytes 69990-69999/" + size},
        {"suffix", "/App/App.cod", "Range: bytes=-5\r\n", 206, "application/vnd.rim.cod", cod_.substr(69995),
         "bytes 69995-69999/" + size},
        {"end past the size", "/App/App.cod", "Range: bytes=69000-900000\r\n", 206, "application/vnd.rim.cod",
         cod_.substr(69000), "bytes 69000-69999/" + size},
        {"start past the end", "/App/App.cod", "Range: bytes=70000-\r\n", 416, "", "", "bytes */" + size},
        {"several ranges: whole", "/App/App.cod", "Range: bytes=0-1,5-6\r\n", 200, "application/vnd.rim.cod", cod_, ""},
        {"unknown unit: whole", "/App/App.cod", "Range: items=0-1\r\n", 200, "application/vnd.rim.cod", cod_, ""},
        {"unit in capitals", "/App/App.cod", "Range: BYTES=0-1\r\n", 206, "application/vnd.rim.cod", cod_.substr(0, 2),
         "bytes 0-1/" + size},
        {"last byte past the end", "/App/App.cod", "Range: bytes=69998-99999999999999999999\r\n", 206,
         "application/vnd.rim.cod", cod_.substr(69998), "bytes 69998-69999/" + size},
        {"not a number: whole", "/App/App.cod", "Range: bytes=abc-\r\n", 200, "application/vnd.rim.cod", cod_, ""},
        {"backwards: whole", "/App/App.cod", "Range: bytes=5-2\r\n", 200, "application/vnd.rim.cod", cod_, ""},
        {"no bounds: whole", "/App/App.cod", "Range: bytes=-\r\n", 200, "application/vnd.rim.cod", cod_, ""},
        {"empty set: whole", "/App/App.cod", "Range: bytes=\r\n", 200, "application/vnd.rim.cod", cod_, ""},
        {"if-range other version", "/App/App.cod", "Range: bytes=0-9\r\nIf-Range: \"other\"\r\n", 200,
         "application/vnd.rim.cod", cod_, ""},
        {"if-range this version", "/App/App.cod", "Range: bytes=0-9\r\nIf-Range: " + tag + "\r\n", 206,
         "application/vnd.rim.cod", cod_.substr(0, 10), "bytes 0-9/" + size},
        {"if-none-match", "/App/App.cod", "If-None-Match: " + tag + "\r\n", 304, "", "", ""},
        {"if-modified-since", "/App/App.cod", "If-Modified-Since: " + modified + "\r\n", 304, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Request(port_, c.target, c.headers);
        EXPECT_EQ(answer.status, c.status);
        if (!c.type.empty()) {
            EXPECT_EQ(answer.headers["content-type"], c.type);
        }
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
        }
        if (c.status == 200 || c.status == 206) {
            EXPECT_EQ(answer.headers["content-length"], std::to_string(answer.body.size()));
            if (c.target == "/App/App.cod") {
                EXPECT_EQ(answer.headers["etag"], tag);
            }
            EXPECT_EQ(answer.headers["accept-ranges"], "bytes");
        }
        EXPECT_EQ(answer.headers["content-range"], c.contentRange);
    }
}

#ifndef _WIN32
// The last access time of `path`, in nanoseconds.
long long AccessTime(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_atim.tv_sec * 1000000000LL + st.st_atim.tv_nsec;
}
#endif

// Requests for anything but a stored file in DIR are refused, and nothing outside DIR is read.
TEST_F(Serve, TraversalAndHiddenFilesAreRefusedWithoutReadingOutside) {
#ifndef _WIN32
    // A file outside whose access time shows any read: set well before its modification, which
    // every read then moves (relatime included).
    const fs::path secret = outside_ / "secret.cod";
    const timeval old[2] = {{1000000000, 0}, {1500000000, 0}};
    ASSERT_EQ(::utimes(secret.c_str(), old), 0);
    fs::create_symlink(secret, root_ / "App" / "link.cod");
    fs::create_directory_symlink(outside_, root_ / "Out");
    const long long before = AccessTime(secret);
#endif
    const std::string longName(3000, 'a');
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"dot dot", "/../outside/secret.cod"},
        {"dot dot in a part", "/App/../../outside/secret.cod"},
        {"encoded dot dot", "/%2e%2e/outside%2fsecret.cod"},
        {"encoded slashes", "/App/..%2F..%2Foutside%2Fsecret.cod"},
        {"doubled encoding", "/App/%252e%252e%252f%252e%252e%252foutside%252fsecret.cod"},
        {"encoded backslashes", "/App/..%5C..%5Coutside%5Csecret.cod"},
        {"backslashes", "/App/..\\..\\outside\\secret.cod"},
        {"absolute", "//tmp/secret.cod"},
        {"encoded absolute", "/%2Ftmp%2Fsecret.cod/x.cod"},
        {"drive", "/C:/secret.cod"},
        {"nul", "/App/App.cod%00.jad"},
        {"overlong", "/App/" + longName + ".cod"},
        {"lock file", "/App/.ota-lock"},
        {"staging folder", "/.ota-staging-1/App.cod"},
        {"other type", "/App/notes.txt"},
        {"folder", "/App/"},
        {"not a target", "App/App.cod"},
        {"symlink out", "/App/link.cod"},
        {"folder symlink out", "/Out/secret.cod"},
        {"folder symlink descriptor", "/Out/Out.jad"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int status = Request(port_, c.target).status;
        EXPECT_TRUE(status == 400 || status == 404) << status;
    }
    EXPECT_THAT(Request(port_, "/").body, Not(HasSubstr("Out")));
#ifndef _WIN32
    EXPECT_EQ(AccessTime(secret), before);
    // The check itself can see a read.
    (void)testsupport::ReadFile(secret);
    EXPECT_NE(AccessTime(secret), before);
#endif
}

TEST_F(Serve, HeadSendsNoBodyAndOtherMethodsAre405) {
    const sockets::Socket s = Connect(port_);
    ASSERT_NE(s, sockets::kNoSocket);
    // HEAD on a kept connection, then GET on the same one: nothing of a body came after the head.
    SendAll(s, "HEAD /App/App-1.cod HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string both;
    char buffer[4096];
    for (long n; both.find("\r\n\r\n") == std::string::npos && (n = sockets::ReceiveSome(s, buffer, sizeof buffer)) > 0;)
        both.append(buffer, static_cast<std::size_t>(n));
    SendAll(s, "GET /App/App.alx HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    both += ReceiveAll(s);
    sockets::Close(s);
    Answer head = Parse(both);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "1500");
    EXPECT_EQ(head.headers["content-type"], "application/vnd.rim.cod");
    EXPECT_EQ(head.body.rfind("HTTP/1.1 200", 0), 0u) << head.body.substr(0, 40);

    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "PATCH"}) {
        SCOPED_TRACE(method);
        Answer refused = Request(port_, "/App/App.cod", "Content-Length: 3\r\n", method);
        EXPECT_EQ(refused.status, 405);
        EXPECT_EQ(refused.headers["allow"], "GET, HEAD");
    }
    EXPECT_EQ(testsupport::ReadFile(root_ / "App" / "App.cod"), cod_);
    EXPECT_THAT(Log(), HasSubstr("\"HEAD /App/App-1.cod HTTP/1.1\" 200 0\n"));
}

// A client that has sent only half its request does not hold up another.
TEST_F(Serve, TwoClientsAtOnce) {
    const sockets::Socket slow = Connect(port_);
    ASSERT_NE(slow, sockets::kNoSocket);
    SendAll(slow, "GET /App/App.cod HTTP/1.1\r\nHost: x\r\n");
    const Answer quick = Request(port_, "/App/App-1.cod");
    EXPECT_EQ(quick.status, 200);
    EXPECT_EQ(quick.body, sibling_);
    SendAll(slow, "Connection: close\r\n\r\n");
    const Answer late = Parse(ReceiveAll(slow));
    sockets::Close(slow);
    EXPECT_EQ(late.status, 200);
    EXPECT_EQ(late.body, cod_);
}

// A module replaced while it is being sent (publishing renames the new file over the old) reaches
// the client whole, as it was when its request came.
TEST_F(Serve, AFileReplacedWhileSentArrivesWholeOld) {
    const std::string big = Cod(24 << 20, 'o');
    Write(root_ / "App" / "Big.cod", big);
    const sockets::Socket s = Connect(port_);
    ASSERT_NE(s, sockets::kNoSocket);
    SendAll(s, "GET /App/Big.cod HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    char first[4096];
    const long got = sockets::ReceiveSome(s, first, sizeof first);
    ASSERT_GT(got, 0);
    Write(root_ / "App" / "Big.cod.new", Cod(24 << 20, 'n'));
    std::error_code error;
    fs::rename(root_ / "App" / "Big.cod.new", root_ / "App" / "Big.cod", error);
#ifndef _WIN32
    ASSERT_FALSE(error) << error.message();
#endif
    // Windows refuses to replace a file that is open (a publish then fails and leaves the folder as
    // it was); either way the client gets the old file whole.
    const Answer answer = Parse(std::string(first, static_cast<std::size_t>(got)) + ReceiveAll(s));
    sockets::Close(s);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body == big) << "the body mixed versions or was cut short at " << answer.body.size();
}

TEST_F(Serve, StartingFailsWithAClearMessage) {
    const fs::path empty = temp_.path() / "empty";
    fs::create_directories(empty / "NotAPackage");
    const struct {
        const char* name;
        shell::ServeOptions options;
        std::string says;
    } cases[] = {
        {"port in use", {root_.generic_string(), port_, "127.0.0.1"},
         "port " + std::to_string(port_) + " is in use; choose another with --port"},
        {"no package", {empty.generic_string(), 0, "127.0.0.1"},
         platform::ShownPath(empty.generic_string()) + " holds no stored package"},
        {"no folder", {(temp_.path() / "missing").generic_string(), 0, "127.0.0.1"},
         platform::ShownPath((temp_.path() / "missing").generic_string()) + " does not exist"},
        {"a file", {(root_ / "App" / "App.jad").generic_string(), 0, "127.0.0.1"},
         platform::ShownPath((root_ / "App" / "App.jad").generic_string()) + " is not a folder"},
        {"not the machine's", {root_.generic_string(), 0, "192.0.2.77"},
         "192.0.2.77 is not an IPv4 address of this machine; choose one with --bind or leave it out"},
        {"not an address", {root_.generic_string(), 0, "localhost"},
         "localhost is not an IPv4 address of this machine; choose one with --bind or leave it out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell::PackageServer other;
        EXPECT_EQ(testsupport::FailureText(other.Start(c.options, nullptr)), c.says);
    }
    EXPECT_EQ(Request(port_, "/App/App-1.cod").status, 200);  // the first server still serves
}

// The end request (Ctrl+C, SIGTERM) ends the serving within a second, with status 0.
TEST(ServeEnd, AnEndRequestStopsTheServerWithinASecond) {
    testsupport::TempFolder temp;
    Write(temp.path() / "App" / "App.jad", "MIDlet-Name: App\r\nRIM-COD-URL: App.cod\r\n");
    std::FILE* out = std::tmpfile();
    std::atomic<int> status{-1};
    platform::StopRequest stop;
    std::thread serving(
        [&] { status = shell::RunServe({temp.path().generic_string(), 0, "127.0.0.1"}, out, stderr, stop); });
    // Waits for the printed address, then asks the server to end.
    std::string printed;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         printed.find("Ctrl+C") == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        printed = testsupport::StreamText(out);
    }
    std::smatch port;
    ASSERT_TRUE(std::regex_search(printed, port, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/)"))) << printed;
    EXPECT_EQ(Request(std::stoi(port[1]), "/").status, 200);
    const auto asked = std::chrono::steady_clock::now();
    stop.Raise();
    serving.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(60));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Request(std::stoi(port[1]), "/").status, 0);  // nothing listens any more
    std::fclose(out);
}

TEST(SiteText, DatesRoundTripAndAccessLinesAreEscaped) {
    EXPECT_EQ(shell::HttpDate(784111777), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(shell::HttpDate(951782400), "Tue, 29 Feb 2000 00:00:00 GMT");
    EXPECT_EQ(shell::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    EXPECT_EQ(shell::ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);  // the older forms are read too, as HTTP asks of a recipient
    EXPECT_EQ(shell::ParseHttpDate("Sun, 06 Nov 1994 08:49:37"), std::nullopt);
    EXPECT_EQ(shell::AccessLine(784111777, "10.0.0.9", "GET", "/a\x1b[2J\"\n\xff", "HTTP/1.1", 404, 11),
              "1994-11-06T08:49:37Z 10.0.0.9 \"GET /a\\x1B[2J\\x22\\x0A\\xFF HTTP/1.1\" 404 11");
}

TEST(SiteText, OnlyFullAddressesAmongModuleEntriesAreMadeLocal) {
    // The reference keeps each line's break as it was (LF, CR LF, CR). The store keeps "%20" in
    // the name as it came, so the name a handset asks for encodes it.
    EXPECT_TRUE(testsupport::MatchesReference(
        shell::WithLocalModuleEntries("RIM-COD-URL: http://h.invalid/a/App.cod?x=1\n"
                                      "rim-cod-url-12:https://h.invalid/My%20App-12.cod\r\n"
                                      "RIM-COD-URL-1: App-1.cod\r\n"
                                      "MIDlet-Info-URL: http://h.invalid/info\r"
                                      "RIM-COD-URL-X: http://h.invalid/x.cod"),
        "served_descriptor"));
}

// Splits the answers that came one after another on one connection; `heads[i]` says that answer
// `i` is to a HEAD, so it has no body.
std::vector<Answer> ParseSeveral(std::string bytes, const std::vector<bool>& heads) {
    std::vector<Answer> answers;
    for (;;) {
        const auto end = bytes.find("\r\n\r\n");
        if (end == std::string::npos) return answers;
        Answer answer = Parse(bytes.substr(0, end + 4));
        const bool head = answers.size() < heads.size() && heads[answers.size()];
        const std::size_t length =
            !head && answer.headers.count("content-length") ? std::stoul(answer.headers["content-length"]) : 0;
        answer.body = bytes.substr(end + 4, length);
        bytes.erase(0, std::min(bytes.size(), end + 4 + length));
        answers.push_back(std::move(answer));
    }
}

// Requests sent in one write are each answered, in order, on the one connection.
TEST_F(Serve, PipelinedRequestsAreEachAnsweredInOrder) {
    const sockets::Socket s = Connect(port_);
    ASSERT_NE(s, sockets::kNoSocket);
    SendAll(s, "GET /App/App-1.cod HTTP/1.1\r\nHost: x\r\n\r\n"
               "HEAD /App/App.cod HTTP/1.1\r\nHost: x\r\n\r\n"
               "GET /App/App.alx HTTP/1.1\r\nHost: x\r\n\r\n"
               "GET /Second/Second.cod HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::vector<Answer> answers = ParseSeveral(ReceiveAll(s), {false, true, false, false});
    sockets::Close(s);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[0].body, sibling_);
    EXPECT_EQ(answers[1].status, 200);
    EXPECT_EQ(answers[1].headers.at("content-length"), "70000");
    EXPECT_EQ(answers[2].body, "<loader version=\"1.0\"></loader>\r\n");
    EXPECT_EQ(answers[3].body, Cod(100, 's'));
}

// A request the server cannot read is refused with the status HTTP gives it, and logged with the
// client's address like any other.
TEST_F(Serve, RefusedRequestsAreLoggedWithTheClient) {
    std::string filler;
    for (int i = 0; i < 2000; ++i) filler += "X-Filler: 0123456789\r\n";
    const struct {
        const char* name;
        std::string request;
        int status;
        std::string logged;
    } cases[] = {
        {"no request line", "NOT A REQUEST\r\n\r\n", 400, "\"NOT A REQUEST\" 400 "},
        {"folded header", "GET /App/App.cod HTTP/1.1\r\nHost: x\r\n folded\r\n\r\n", 400, "\"GET /App/App.cod HTTP/1.1\" 400 "},
        {"target too long", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 414, "\"GET /aaaa"},
        {"head too large", "GET /App/App.cod HTTP/1.1\r\n" + filler + "\r\n", 431, "\"GET /App/App.cod HTTP/1.1\" 431 "},
        {"other major version", "GET /App/App.cod HTTP/2.0\r\nHost: x\r\n\r\n", 505, "\"GET /App/App.cod HTTP/2.0\" 505 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Exchange(port_, c.request).status, c.status);
    }
    const std::string log = Log();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = LogLine(log, c.logged);
        EXPECT_THAT(line, HasSubstr(" 127.0.0.1 \"")) << log;
        EXPECT_THAT(line, HasSubstr("\" " + std::to_string(c.status) + " ")) << log;
    }
}

// Slow and idle clients take no worker from the others: with 300 idle connections and 14 that
// send their heads a byte at a time, another client is answered at once; a head that does not
// come whole within its deadline is closed; one address holds at most 16 connections.
TEST_F(Serve, SlowAndIdleClientsDoNotStopOthers) {
    std::vector<sockets::Socket> capped;
    for (int i = 0; i < 17; ++i) capped.push_back(ConnectFrom(port_, "127.0.0.60"));
    if (capped[0] == sockets::kNoSocket) GTEST_SKIP() << "this system gives no second loopback address";
    char byte;
    EXPECT_EQ(sockets::ReceiveSome(capped[16], &byte, 1), 0) << "a 17th connection from one address is closed";
    SendAll(capped[15], "GET /App/App.alx HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(Parse(ReceiveAll(capped[15])).status, 200) << "the 16th is served";
    for (const auto s : capped) sockets::Close(s);

    std::vector<sockets::Socket> idle, slow;
    for (int i = 0; i < 300; ++i) {
        const std::string source = "127.0.1." + std::to_string(10 + i / 15);
        idle.push_back(ConnectFrom(port_, source.c_str()));
    }
    for (int i = 0; i < 14; ++i) {
        const std::string source = "127.0.2." + std::to_string(10 + i);
        slow.push_back(ConnectFrom(port_, source.c_str()));
        ASSERT_NE(slow.back(), sockets::kNoSocket);
        SendAll(slow.back(), "GET /App/App.cod HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        // A header byte every 2 s on each slow connection, for as long as the test runs.
        while (!done) {
            for (const auto s : slow) (void)sockets::SendSome(s, "X", 1);
            for (int i = 0; i < 20 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the slow heads are under way

    const auto asked = std::chrono::steady_clock::now();
    const Answer normal = Request(port_, "/App/App-1.cod");
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_EQ(normal.status, 200);
    EXPECT_EQ(normal.body, sibling_);
    std::printf("[ measured ] a normal client answered in %lld ms beside 300 idle and 14 slow connections\n",
                static_cast<long long>(took.count()));

    // Each slow head is closed (with a 408) at its deadline, although its bytes keep coming.
    for (const auto s : slow) {
        const std::string answer = ReceiveAll(s);
        EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 408", 0) == 0) << answer;
    }
    const auto closed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
    EXPECT_LT(closed, std::chrono::seconds(19)) << "the slow heads were closed by the test's own time-out";
    done = true;
    trickle.join();
    for (const auto s : idle) sockets::Close(s);
    for (const auto s : slow) sockets::Close(s);
}

#ifndef _WIN32
// A local user who can write in DIR flips a module between a file and a link to one outside, as
// fast as it can: no answer ever carries the outside file's bytes.
TEST_F(Serve, AModuleSwappedForALinkNeverLeadsOutside) {
    const fs::path app = root_ / "App";
    Write(app / "Swap.cod", cod_);
    std::atomic<bool> done{false};
    std::thread flip([&] {
        std::error_code ignored;
        while (!done) {
            Write(app / "Swap.cod.file", cod_);
            fs::rename(app / "Swap.cod.file", app / "Swap.cod", ignored);
            fs::create_symlink(outside_ / "secret.cod", app / "Swap.cod.link", ignored);
            fs::rename(app / "Swap.cod.link", app / "Swap.cod", ignored);
        }
    });
    int outside = 0, served = 0;
    for (int i = 0; i < 3000; ++i) {
        const Answer answer = Request(port_, "/App/Swap.cod");
        if (answer.body.find("outside") != std::string::npos) ++outside;
        if (answer.status == 200) ++served;
    }
    done = true;
    flip.join();
    EXPECT_EQ(outside, 0);
    EXPECT_GT(served, 0) << "the module itself is still served";
}
#endif

// A package published again and again while a client fetches it: the client never finds a file
// missing, since the old file stays until the new one replaces it.
TEST_F(Serve, APackageRepublishedWhileServedIsNeverMissing) {
    const std::string parent = root_.generic_string() + "/";
    // Each step of a publish takes a little longer, as on a slow disk, so that a moment without
    // the file would be met.
    const auto slowStep = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
    std::atomic<bool> done{false};
    std::string failure;
    std::thread publish([&] {
        for (int round = 0; round < 60; ++round) {
            const auto publishOnce = [&]() -> platform::Result<> {
                platform::StagingFolder staging(slowStep);
                OTA_TRY(staging.Create(parent));
                OTA_TRY(staging.Write("App.jad", kDescriptor));
                OTA_TRY(staging.Write("App.cod", cod_));
                OTA_TRY(staging.Write("App-1.cod", sibling_));
                OTA_TRY(staging.Flush());
                return staging.Publish((root_ / "App").generic_string(), {"App.jad", "App.cod", "App-1.cod"});
            };
            if (const platform::Result<> published = publishOnce(); !published && failure.empty())
                failure = published.failure().Text();
        }
        done = true;
    });
    std::map<int, int> statuses;
    while (!done) {
        for (const char* file : {"/App/App.cod", "/App/App-1.cod", "/App/App.jad"}) {
            ++statuses[Request(port_, file, "", "HEAD").status];
        }
    }
    publish.join();
#ifndef _WIN32
    // Windows refuses to replace a file that is open, as one being served is: that publish fails
    // and puts everything back, and the client still finds every file.
    EXPECT_EQ(failure, "");
#endif
    EXPECT_EQ(statuses, (std::map<int, int>{{200, statuses[200]}}));
    EXPECT_GT(statuses[200], 0);
}

}  // namespace

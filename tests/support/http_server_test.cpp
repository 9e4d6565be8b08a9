// Self-tests of the scripted loopback HTTP server, with plain sockets (POSIX or Winsock) as the client.
#include "support/http_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/process_stats.h"
#include "support/raw_client.h"
#include "support/socket_shim.h"

using namespace std::chrono_literals;
using testsupport::HttpServer;
using testsupport::Reply;
using testsupport::Request;
using Clock = std::chrono::steady_clock;
using namespace testsupport::sockets;
using testsupport::Client;
using testsupport::get;
using testsupport::parse;
using testsupport::Response;

namespace {

// Builds the n bytes that a generated reply body holds from offset from onward: the alphabet
// repeated, so the byte at offset i is 'a' + i % 26. generated(24, 4) is "yzab". The tests compare
// received bodies with this, so it must keep step with the pattern the server sends for
// generatedSize.
std::string generated(std::uint64_t from, std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (from + i) % 26);
    return s;
}

// Byte i is the digit i % 10, so a shortened body shows where it was cut: digits(10) stopped after
// 4 bytes reads "0123".
std::string digits(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('0' + i % 10);
    return s;
}

using testsupport::ThreadCount;

// Polls every 10 ms for an exact match, as threads start and end some time after the socket event
// that causes it. A count that is passed through between two polls is missed, so callers wait for
// values that hold.
bool waitForThreadCount(int n, std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (ThreadCount() == n) return true;
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the deadline, so a change during the final sleep still counts and a zero
    // timeout still checks once.
    return ThreadCount() == n;
}

}  // namespace

TEST(HttpServer, ListensOnLoopbackEphemeralPort) {
    HttpServer server;
    EXPECT_NE(server.port(), 0);
    EXPECT_NE(server.port(), 80);
    EXPECT_EQ(server.url("/x"), "http://127.0.0.1:" + std::to_string(server.port()) + "/x");
}

TEST(HttpServer, RecordsTheRequest) {
    HttpServer server;
    server.on("/apps/app.jad?v=1", Reply::ok("x"));
    // The header lines differ on purpose: one has extra spaces on both sides of its value, one has
    // no space after the colon. The recorded headers must come out trimmed, while raw must keep
    // these bytes exactly.
    const std::string head =
        "GET /apps/app.jad?v=1 HTTP/1.0\r\n"
        "Host: 127.0.0.1\r\n"
        "User-Agent:  BlackBerry9700/5.0.0  \r\n"
        "x-profile:1\r\n"
        "\r\n";
    Client client(server.port());
    ASSERT_TRUE(client.send(head));
    auto response = parse(client.readAll().data);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);

    ASSERT_TRUE(server.waitForRequests(1, 60s));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const Request& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/apps/app.jad?v=1");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.raw, head);
    ASSERT_EQ(r.headers.size(), 3u);
    // The name keeps the case it was sent in and the value loses its outer spaces. The lookups
    // below ignore case, and an absent header gives nullopt, which differs from a header with an
    // empty value.
    EXPECT_EQ(r.headers[1], (std::pair<std::string, std::string>{"User-Agent", "BlackBerry9700/5.0.0"}));
    EXPECT_EQ(r.header("user-agent"), "BlackBerry9700/5.0.0");
    EXPECT_EQ(r.header("X-PROFILE"), "1");
    EXPECT_EQ(r.header("Accept"), std::nullopt);
}

TEST(HttpServer, HeadSplitAcrossWritesAndRequestBodyIgnored) {
    HttpServer server;
    server.on("/post", Reply::ok("done"));
    Client client(server.port());
    // The write stops between the \r and the \n of one line ending, so the server has to find the
    // end of the head across two reads. The pause that follows makes it likely that the pieces
    // arrive apart.
    ASSERT_TRUE(client.send("POST /post HTTP/1.1\r\nContent-Length: 5\r"));
    std::this_thread::sleep_for(20ms);
    // The rest of the head and the five body bytes arrive together. The recorded raw text must
    // stop at the blank line, so "hello" does not appear in it.
    ASSERT_TRUE(client.send("\n\r\nhello"));
    auto received = client.readAll();
    // A TCP stack may answer a close with a reset when received bytes are still unread. Expecting
    // Eof here means that the ignored body must not spoil the end of the reply.
    EXPECT_EQ(received.end, Client::End::Eof);
    auto response = parse(received.data);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "done");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].raw, "POST /post HTTP/1.1\r\nContent-Length: 5\r\n\r\n");
}

TEST(HttpServer, RecordsRequestsInArrivalOrder) {
    HttpServer server;
    for (const char* target : {"/1", "/2", "/3"}) {
        Client client(server.port());
        ASSERT_TRUE(client.send(get(target)));
        // Reading to the end before the next client connects keeps the requests strictly one after
        // another, so the recorded order is fixed.
        client.readAll();
    }
    ASSERT_TRUE(server.waitForRequests(3, 60s));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/1");
    EXPECT_EQ(requests[2].target, "/3");
    // No fourth request is coming, so this wait has to run out and report false; the 50 ms are
    // spent in full on each run, hence the short timeout.
    EXPECT_FALSE(server.waitForRequests(4, 50ms));
}

TEST(HttpServer, ReplaysStatusHeadersAndBody) {
    HttpServer server;
    Reply reply = Reply::withStatus(203, "Non-Authoritative Information", "hello");
    reply.headers = {{"Content-Type", "text/vnd.sun.j2me.app-descriptor"}, {"X-Order", "2"}};
    server.on("/f", reply);
    Client client(server.port());
    ASSERT_TRUE(client.send(get("/f")));
    auto received = client.readAll();
    EXPECT_EQ(received.end, Client::End::Eof);
    // The whole reply is compared, which fixes the order of the head: status line, Content-Length,
    // the reply's own headers in the order given, then Connection.
    EXPECT_EQ(received.data,
              "HTTP/1.1 203 Non-Authoritative Information\r\n"
              "Content-Length: 5\r\n"
              "Content-Type: text/vnd.sun.j2me.app-descriptor\r\n"
              "X-Order: 2\r\n"
              "Connection: close\r\n"
              "\r\n"
              "hello");
}

TEST(HttpServer, UndeclaredTargetGets404) {
    HttpServer server;
    server.on("/there", Reply::ok("x"));
    Client client(server.port());
    // The query is part of the target when replies are looked up, so "/there?not" does not match
    // the declared "/there".
    ASSERT_TRUE(client.send(get("/there?not")));
    auto response = parse(client.readAll().data);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusLine, "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(response->body.empty());
    // The 404 has a body of its own, and its length is checked against what arrived instead of a
    // fixed text. The request is recorded although nothing was declared for it.
    EXPECT_EQ(response->header("Content-Length"), std::to_string(response->body.size()));
    EXPECT_EQ(server.requests().size(), 1u);
}

// The handler answers what no declared reply does; declared replies keep their place.
TEST(HttpServer, AHandlerAnswersUndeclaredTargets) {
    HttpServer server;
    server.on("/declared", Reply::ok("declared"));
    server.handle([&server](const Request& req) -> std::optional<Reply> {
        // rfind with position 0 can match only at the start, so this is a prefix test. Returning
        // nullopt declines the request, which then ends in the 404 of the "/other" case.
        if (req.target.rfind("/dyn/", 0) != 0) return std::nullopt;
        // It runs outside the server's lock, so it may ask the server what it has seen.
        return Reply::ok(req.target.substr(5) + " after " + std::to_string(server.requests().size()));
    });
    // The order of the cases matters, because the body expected for "/dyn/x" contains the number
    // of requests so far. An empty body means that the body is not compared.
    struct Case {
        const char* target;
        int status;
        std::string body;
    } const cases[] = {{"/declared", 200, "declared"}, {"/dyn/x", 200, "x after 2"}, {"/other", 404, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Client client(server.port());
        ASSERT_TRUE(client.send(get(c.target)));
        auto response = parse(client.readAll().data);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(response->body, c.body);
        }
    }
}

// Connections refused at accept time get no byte of reply, send no request, and still count.
TEST(HttpServer, AdmissionRefusesConnectionsAtOnce) {
    using Admission = HttpServer::Admission;
    using End = Client::End;
    for (const Admission fate : {Admission::Reset, Admission::Close}) {
        SCOPED_TRACE(fate == Admission::Reset ? "reset" : "close");
        HttpServer server;
        server.on("/f", Reply::ok("x"));
        server.admit([fate] { return fate; });
        Client client(server.port());
        client.send(get("/f"));  // may fail already, once the refusal has come
        const auto received = client.readAll();
        EXPECT_EQ(received.data, "");
        // The exact end is required for Reset alone. With Close, the request may reach a socket
        // that is already closed, and the client can then see a reset instead of an orderly end;
        // both are accepted, but a timeout is not.
        if (fate == Admission::Reset) {
            EXPECT_EQ(received.end, End::Reset);
        }
        EXPECT_NE(received.end, End::Timeout);
        EXPECT_EQ(server.connections(), 1u);
        EXPECT_EQ(server.requests().size(), 0u);
    }
}

TEST(HttpServer, ConvenienceConstructors) {
    Reply ok = Reply::ok("b");
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.reason, "OK");
    EXPECT_EQ(ok.body, "b");

    Reply gone = Reply::withStatus(410, "Gone");
    EXPECT_EQ(gone.status, 410);
    EXPECT_EQ(gone.reason, "Gone");
    EXPECT_EQ(gone.body, "");

    // The target goes into Location unchanged and is the one header set; without a second argument
    // the status is 302.
    Reply r = Reply::redirect("/to", 301);
    EXPECT_EQ(r.status, 301);
    ASSERT_EQ(r.headers.size(), 1u);
    EXPECT_EQ(r.headers[0], (std::pair<std::string, std::string>{"Location", "/to"}));
    EXPECT_EQ(Reply::redirect("/to").status, 302);
}

TEST(HttpServer, ServesRedirect) {
    HttpServer server;
    // The port is known as soon as the server is constructed, so a reply can hold an absolute URL
    // to the same server before any client connects.
    server.on("/old", Reply::redirect(server.url("/new")));
    Client client(server.port());
    ASSERT_TRUE(client.send(get("/old")));
    auto response = parse(client.readAll().data);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusLine, "HTTP/1.1 302 Redirect");
    EXPECT_EQ(response->header("Location"), server.url("/new"));
    // An empty body is still declared as length 0, so the client need not wait for the close to
    // know that the reply is complete.
    EXPECT_EQ(response->header("Content-Length"), "0");
}

TEST(HttpServer, SendsThePrefaceBeforeTheHead) {
    HttpServer server;
    Reply reply = Reply::ok("x");
    // The preface ends in a blank line, so each copy is a complete interim response ahead of the
    // real head.
    reply.preface = "HTTP/1.1 100 Continue\r\n\r\n";
    reply.prefaceTimes = 2;
    reply.prefaceInterval = 30ms;
    server.on("/f", reply);
    Client client(server.port());
    const auto start = Clock::now();
    ASSERT_TRUE(client.send(get("/f")));
    const auto received = client.readAll();
    // The clock starts before the request is sent, so both 30 ms intervals fall inside the
    // measured time and it cannot be below 60 ms. There is no upper bound, since a busy machine
    // may add to it.
    EXPECT_GE(Clock::now() - start, 2 * 30ms);
    const std::string twice = reply.preface + reply.preface;
    EXPECT_EQ(received.data.substr(0, twice.size()), twice);
    // Parsing starts after the two copies, so that it reads the final 200 head and not the first
    // interim one.
    const auto response = parse(received.data.substr(twice.size()));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response->body, "x");
}

TEST(HttpServer, APrefaceForeverEndsWhenTheClientGoes) {
    HttpServer server;
    Reply reply = Reply::ok("x");
    // The lead opens a head with its status line, and each preface adds one header line. No blank
    // line follows while the preface repeats, so the client would be kept inside the head for as
    // long as it stays.
    reply.prefaceLead = "HTTP/1.1 200 OK\r\n";
    reply.preface = "X-Wait: more\r\n";
    reply.prefaceTimes = Reply::kForever;
    reply.prefaceInterval = 5ms;
    server.on("/f", reply);
    {
        // The inner scope destroys the client while the preface is still repeating. Waiting for
        // the request first makes sure that the server is at work on this connection when the peer
        // goes.
        Client client(server.port());
        ASSERT_TRUE(client.send(get("/f")));
        ASSERT_TRUE(server.waitForRequests(1, 60s));
    }
    EXPECT_TRUE(server.connectionsEnded(5s));
}

TEST(HttpServer, AProtectedReplyAsksForItsCredentials) {
    HttpServer server;
    Reply reply = Reply::ok("secret");
    // This is the entire expected Authorization value, scheme included. A request without the
    // header and one with another value both get 401; the matching value gets the declared reply.
    reply.authorization = "Basic bWU6c2VjcmV0";
    server.on("/f", reply);
    const struct {
        const char* name;
        std::string request;
        const char* statusLine;
    } cases[] = {
        {"none", get("/f"), "HTTP/1.1 401 Unauthorized"},
        {"wrong", "GET /f HTTP/1.0\r\nAuthorization: Basic eDp5\r\n\r\n", "HTTP/1.1 401 Unauthorized"},
        {"right", "GET /f HTTP/1.0\r\nAuthorization: Basic bWU6c2VjcmV0\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Client client(server.port());
        ASSERT_TRUE(client.send(c.request));
        const auto response = parse(client.readAll().data);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->statusLine, c.statusLine);
    }
}

// Each fault and Content-Length variant: what the client receives and how the reply ends.
TEST(HttpServer, Faults) {
    using Fault = Reply::Fault;
    using End = Client::End;
    // Takes the reply by value and returns the changed copy, so every row of the table can build
    // its own variant within one expression.
    auto with = [](Reply r, auto change) {
        change(r);
        return r;
    };
    const std::string body = digits(10);
    // A nullopt contentLength means that the header must be absent; rows without a head do not use
    // it. Example: Stall with cutAfter 3 announces 10 bytes, sends "012" and leaves the connection
    // open, so the read times out. In the trickled stall, pieces of 7 do not divide the cut at 20,
    // so the last piece has to be shortened to 6.
    struct Case {
        const char* name;
        Reply reply;
        bool head;  // whether a head is sent at all
        std::optional<std::string> contentLength;
        std::string body;
        End end;
    } const cases[] = {
        {"close before response", with(Reply::ok(body), [](Reply& r) { r.fault = Fault::CloseBeforeResponse; }),
         false, {}, "", End::Eof},
        {"reset before response", with(Reply::ok(body), [](Reply& r) { r.fault = Fault::ResetBeforeResponse; }),
         false, {}, "", End::Reset},
        {"silent", with(Reply::ok(body), [](Reply& r) { r.fault = Fault::Silent; }), false, {}, "", End::Timeout},
        {"close mid body", with(Reply::ok(body), [](Reply& r) { r.fault = Fault::CloseMidBody; r.cutAfter = 4; }),
         true, "10", "0123", End::Eof},
        {"close mid body after 0", with(Reply::ok(body), [](Reply& r) { r.fault = Fault::CloseMidBody; }),
         true, "10", "", End::Eof},
        {"stall", with(Reply::ok(body), [](Reply& r) { r.fault = Fault::Stall; r.cutAfter = 3; }),
         true, "10", "012", End::Timeout},
        {"false content length", with(Reply::ok(body), [](Reply& r) { r.contentLength = "999"; }),
         true, "999", body, End::Eof},
        {"non-numeric content length", with(Reply::ok(body), [](Reply& r) { r.contentLength = "ten"; }),
         true, "ten", body, End::Eof},
        {"no content length", with(Reply::ok(body), [](Reply& r) { r.noContentLength = true; }),
         true, std::nullopt, body, End::Eof},
        {"generated", with(Reply::ok(""), [](Reply& r) { r.generatedSize = 100; }),
         true, "100", generated(0, 100), End::Eof},
        {"generated cut", with(Reply::ok(""), [](Reply& r) { r.generatedSize = 100; r.fault = Fault::CloseMidBody; r.cutAfter = 30; }),
         true, "100", generated(0, 30), End::Eof},
        {"trickle", with(Reply::ok(body), [](Reply& r) { r.trickleBytes = 3; }),
         true, "10", body, End::Eof},
        {"trickle generated stall", with(Reply::ok(""), [](Reply& r) { r.generatedSize = 50; r.trickleBytes = 7; r.trickleInterval = 1ms; r.fault = Fault::Stall; r.cutAfter = 20; }),
         true, "50", generated(0, 20), End::Timeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a server of its own, so a connection held open by Silent or Stall does not
        // outlive its case and the request count starts from zero.
        HttpServer server;
        server.on("/f", c.reply);
        Client client(server.port());
        ASSERT_TRUE(client.send(get("/f")));
        // Where a timeout is the expected result the full wait is spent, so it is kept at 300 ms.
        // Elsewhere 60 s is just a ceiling for slow machines.
        auto received = client.readAll(c.end == End::Timeout ? 300ms : 60s);
        EXPECT_EQ(received.end, c.end);
        if (!c.head) {
            EXPECT_EQ(received.data, "");
        } else {
            auto response = parse(received.data);
            ASSERT_TRUE(response);
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->header("Content-Length"), c.contentLength);
            EXPECT_EQ(response->body, c.body);
        }
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// A request that asks to keep the connection gets its reply and the connection stays for the next;
// one that does not is answered and closed.
TEST(HttpServer, KeepsTheConnectionWhenAsked) {
    HttpServer server;
    server.on("/1", Reply::ok("one"));
    server.on("/2", Reply::ok("two"));
    Client client(server.port());
    const std::string keep = "GET /1 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n";
    // Both requests go out in one write, so the server may read the second together with the
    // first. It has to keep the bytes beyond the first head and use them as the next request.
    ASSERT_TRUE(client.send(keep + "GET /2 HTTP/1.0\r\n\r\n"));
    auto received = client.readAll();
    EXPECT_EQ(received.end, Client::End::Eof);
    EXPECT_EQ(received.data,
              "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: keep-alive\r\n\r\none"
              "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\ntwo");
    EXPECT_EQ(server.requests().size(), 2u);
    // Connections and requests are counted apart: two requests were served over this one
    // connection.
    EXPECT_EQ(server.connections(), 1u);
    EXPECT_TRUE(server.connectionsEnded(5s));
}

TEST(HttpServer, TrickleWaitsBeforeEachPiece) {
    HttpServer server;
    Reply reply = Reply::ok(digits(10));
    reply.trickleBytes = 4;
    reply.trickleInterval = 40ms;
    server.on("/slow", reply);
    Client client(server.port());
    // The clock starts before the request, so the waits are all measured. The first piece is
    // waited for too: waiting just between the three pieces would give 80 ms and miss the 120 ms
    // required below.
    auto start = Clock::now();
    ASSERT_TRUE(client.send(get("/slow")));
    auto response = parse(client.readAll().data);
    auto elapsed = Clock::now() - start;
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, digits(10));
    EXPECT_GE(elapsed, 3 * 40ms);  // three pieces: 4 + 4 + 2
}

TEST(HttpServer, StallDoesNotHoldUpOtherConnections) {
    HttpServer server;
    Reply stall = Reply::ok(digits(10));
    // cutAfter stays at its default of 0, so this reply sends its head and then no body at all.
    stall.fault = Reply::Fault::Stall;
    server.on("/stall", stall);
    Reply trickle = Reply::ok(digits(10));
    trickle.trickleBytes = 1;
    // The wait comes before each piece, so not even the first byte of this body is due for 10 s,
    // and the connection stays busy while the fast one is served.
    trickle.trickleInterval = 10s;
    server.on("/trickle", trickle);
    server.on("/fast", Reply::ok("fast"));

    Client stalled(server.port());
    ASSERT_TRUE(stalled.send(get("/stall")));
    Client trickling(server.port());
    ASSERT_TRUE(trickling.send(get("/trickle")));
    // Both slow requests must have been received before the fast client connects; otherwise it
    // could be served first and the test would show nothing.
    ASSERT_TRUE(server.waitForRequests(2, 60s));

    Client fast(server.port());
    ASSERT_TRUE(fast.send(get("/fast")));
    auto response = parse(fast.readAll().data);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "fast");
}

TEST(HttpServer, ConnectionThreadEndsWhenThePeerGoes) {
    Reply stall = Reply::ok(digits(10));
    stall.fault = Reply::Fault::Stall;
    stall.cutAfter = 2;
    Reply trickle = Reply::ok(digits(1000));
    trickle.trickleBytes = 1;
    trickle.trickleInterval = 5ms;
    // The two replies cover a connection thread that has stopped sending and one that is still
    // sending with pauses. Both have to notice that the peer has gone.
    for (const Reply& reply : {stall, trickle}) {
        HttpServer server;
        server.on("/f", reply);
        // Counted once the server exists, so its own threads are part of the baseline and the
        // connection's thread is the difference.
        const int idle = ThreadCount();
        Client client(server.port());
        ASSERT_TRUE(client.send(get("/f")));
        // A received byte shows that the reply has begun, so the close below hits a connection in
        // the middle of its reply.
        EXPECT_FALSE(client.readAtLeast(1).empty());
        EXPECT_TRUE(waitForThreadCount(idle + 1, 60s));
        // Closed by hand, because the client's destructor would run only at the end of the loop
        // body, after the thread count is checked.
        client.close();
        EXPECT_TRUE(waitForThreadCount(idle, 60s)) << ThreadCount() << " threads, " << idle << " expected";
    }
}

TEST(HttpServer, DestructorDoesNotHangOnOpenConnections) {
    using Fault = Reply::Fault;
    // Held by pointer so that the server can be destroyed at a chosen point, with all five clients
    // still connected. As a plain local declared before them it would be destroyed after them.
    auto server = std::make_unique<HttpServer>();
    Reply stall = Reply::ok(digits(10));
    stall.fault = Fault::Stall;
    stall.cutAfter = 5;
    server->on("/stall", stall);
    Reply trickle = Reply::ok(digits(10));
    trickle.trickleBytes = 1;
    trickle.trickleInterval = 60s;
    server->on("/trickle", trickle);
    Reply huge = Reply::ok("");
    huge.generatedSize = 1ull << 40;  // the client never reads: the server blocks in send
    server->on("/huge", huge);

    Client silent(server->port());  // connects, sends nothing
    Client partial(server->port());
    ASSERT_TRUE(partial.send("GET /stall HTTP/1.1\r\n"));  // an unfinished head
    Client stalled(server->port());
    ASSERT_TRUE(stalled.send(get("/stall")));
    Client trickling(server->port());
    ASSERT_TRUE(trickling.send(get("/trickle")));
    Client blocked(server->port());
    ASSERT_TRUE(blocked.send(get("/huge")));
    // Three and not five: the silent client and the one with the unfinished head never complete a
    // request, so they are not counted.
    ASSERT_TRUE(server->waitForRequests(3, 60s));
    // Reading here makes sure that the stalled reply has started before the server goes. The text
    // is kept, as it may hold part of the body as well as the head, and is joined with the rest
    // below.
    std::string stalledHead = stalled.readAtLeast(1);
    EXPECT_FALSE(stalledHead.empty());
    std::this_thread::sleep_for(50ms);  // let /huge fill the socket buffers

    auto start = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - start, 30s);  // well short of the trickle's 60 s; the others never end

    auto rest = stalled.readAll();
    // Shutdown has to end the stalled connection; an orderly close and a reset are both accepted.
    // The five bytes sent before the stall must still reach the client.
    EXPECT_NE(rest.end, Client::End::Timeout);
    auto response = parse(stalledHead + rest.data);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "01234");
}

TEST(HttpServer, StreamsLargeGeneratedBodyWithoutHoldingIt) {
    constexpr std::uint64_t size = 128ull << 20;
    HttpServer server;
    Reply reply = Reply::ok("");
    reply.generatedSize = size;
    server.on("/big", reply);

    // Peak memory is a high-water mark that does not fall, so the growth from here on shows the
    // largest amount in use. Server and client share the process, which is why the client reads
    // into a fixed buffer and does not collect the body.
    const std::int64_t peakBefore = testsupport::PeakMemoryKiB();
    Client client(server.port());
    ASSERT_TRUE(client.send(get("/big")));

    // The head first, then the body compared slice by slice against the pattern.
    const std::string expected = generated(0, 26 * 10000);
    std::string head = client.readAtLeast(1);
    std::size_t end;
    // A read may return part of the head, or the head with the start of the body. An empty read
    // before the blank line means that no more data came, and ends the test instead of looping.
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        std::string more = client.readAtLeast(1);
        ASSERT_FALSE(more.empty());
        head += more;
    }
    auto response = parse(head);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->header("Content-Length"), std::to_string(size));
    std::uint64_t received = 0;
    bool same = true;
    // Compares a chunk with the pattern at the current body offset and moves that offset on. After
    // 27 bytes, start is 1 and the comparison begins at 'b'. A full 262,144-byte buffer at offset
    // 0 takes two rounds, 260,000 and then 2,144 bytes, as the pattern is shorter than the buffer.
    auto check = [&](const char* data, std::size_t n) {
        while (n > 0) {
            std::size_t start = received % 26;
            std::size_t len = std::min(n, expected.size() - start);
            same = same && std::memcmp(data, expected.data() + start, len) == 0;
            data += len;
            n -= len;
            received += len;
        }
    };
    // Body bytes that came along with the head go through the same check first; skipping them
    // would shift the pattern and the total for all that follows.
    check(head.data() + end + 4, head.size() - end - 4);
    std::vector<char> buf(256 * 1024);
    auto start = Clock::now();
    for (;;) {
        // Polling first limits the wait for each chunk to 60 s, so a stalled server fails the test
        // instead of blocking it in the receive.
        PollEntry p{client.fd(), POLLIN, 0};
        ASSERT_GT(Poll(&p, 1, 60000), 0) << "stalled after " << received << " bytes";
        long n = ReceiveSome(client.fd(), buf.data(), buf.size());
        ASSERT_GE(n, 0);
        // Zero bytes mean that the server has closed its side, which ends the body. Whether it
        // came in full is checked by the total afterwards.
        if (n == 0) break;
        check(buf.data(), static_cast<std::size_t>(n));
    }
    auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(received, size);
    EXPECT_TRUE(same);

    // The limit is 32 MiB in KiB, a quarter of the 128 MiB body, so holding the whole body on
    // either side would exceed it, while the pattern and the read buffer fit easily.
    EXPECT_LT(testsupport::PeakMemoryKiB() - peakBefore, 32 * 1024) << "KiB of peak memory grew";
    std::printf("[ info ] %.0f MiB/s\n", static_cast<double>(size) / (1 << 20) / seconds);
}

TEST(HttpServer, UnusedPortRefusesConnections) {
    std::uint16_t port = testsupport::unusedPort();
    EXPECT_NE(port, 0);
    // The constructor does not fail the test when the connection is refused; the error is kept in
    // the client and read from there.
    Client client(port);
    EXPECT_EQ(client.connectError(), kConnectionRefused);
}

TEST(HttpServer, ASequenceAnswersInOrderAndRepeatsItsLast) {
    HttpServer server;
    server.onSequence("/s", {Reply::withStatus(503, "Service Unavailable"), Reply::ok("one"), Reply::ok("two")});
    std::vector<int> statuses;
    std::vector<std::string> bodies;
    // Four requests against three replies, so the last reply has to be used twice. Each request
    // has its own connection, which shows that the position in the sequence carries over from one
    // connection to the next.
    for (int i = 0; i < 4; ++i) {
        Client client(server.port());
        ASSERT_TRUE(client.send(get("/s")));
        const auto response = parse(client.readAll().data);
        ASSERT_TRUE(response);
        statuses.push_back(response->status);
        bodies.push_back(response->body);
    }
    EXPECT_EQ(statuses, (std::vector<int>{503, 200, 200, 200}));
    EXPECT_EQ(bodies, (std::vector<std::string>{"", "one", "two", "two"}));
}

// Requests held by a delayed reply are in flight together; the one beyond the limit is refused at
// once, and each prefix is counted on its own.
TEST(HttpServer, CountsRequestsInFlightAndRefusesThoseBeyondTheLimit) {
    HttpServer server;
    Reply slow = Reply::ok("slow");
    // The long delay holds both requests unanswered while the third is sent and refused, so the
    // overlap does not depend on exact timing.
    slow.delay = 10s;
    server.on("/a/slow", slow);
    server.on("/b/fast", Reply::ok("fast"));
    Reply busy = Reply::withStatus(429, "Too Many Requests");
    busy.headers = {{"Retry-After", "7"}};
    // The limit covers all targets together: the request for "/b/fast" is refused although nothing
    // else under "/b/" is in flight.
    server.refuseBeyond(2, busy);

    Client first(server.port());
    Client second(server.port());
    ASSERT_TRUE(first.send(get("/a/slow")));
    ASSERT_TRUE(second.send(get("/a/slow")));
    // Without this wait the third request could arrive before the two slow ones are counted, and
    // it would then be answered normally.
    ASSERT_TRUE(server.waitForRequests(2, 60s));
    Client third(server.port());
    ASSERT_TRUE(third.send(get("/b/fast")));
    const auto refused = parse(third.readAll().data);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    EXPECT_EQ(refused->header("Retry-After"), "7");

    // The refused request counts as well: two held and one refused make 3. By prefix the same
    // three split into 2 and 1, and a prefix that nothing matched gives 0.
    EXPECT_EQ(server.mostInFlight(), 3u);
    EXPECT_EQ(server.mostInFlight("/a/"), 2u);
    EXPECT_EQ(server.mostInFlight("/b/"), 1u);
    EXPECT_EQ(server.mostInFlight("/c/"), 0u);
}

// A request is no longer in flight once its reply has begun, so one client fetching one file after
// another never counts as two.
TEST(HttpServer, RequestsOneAfterAnotherAreNeverInFlightTogether) {
    HttpServer server;
    server.on("/f", Reply::ok("x"));
    // With a limit of 1, a finished request that was still counted would turn the next one into a
    // 429, so the status check in the loop tests the release as well.
    server.refuseBeyond(1, Reply::withStatus(429, "Too Many Requests"));
    for (int i = 0; i < 5; ++i) {
        Client client(server.port());
        ASSERT_TRUE(client.send(get("/f")));
        const auto response = parse(client.readAll().data);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
    }
    EXPECT_EQ(server.mostInFlight(), 1u);
}

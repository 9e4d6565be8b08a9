// A package behind a user name and password: the descriptor's address carries them, and the store
// sends them with every module request to the same server, and to no other, without ever showing
// or storing them.
#include "store/package_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_store.h"
#include "support/files.h"
#include "support/http_server.h"
#include "support/temp_folder.h"

namespace retrieval {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::HttpServer;
using testsupport::Reply;

constexpr char kAuthorization[] = "Basic bWU6c2VjcmV0";  // me:secret

using test::TestStore;

TEST(ProtectedPackageTest, ModulesOfTheSameServerGoWithTheDescriptorsCredentials) {
    HttpServer server;
    HttpServer elsewhere;
    const std::string foreignModule = elsewhere.url("/lib.cod");
    const auto protect = [](Reply reply) {
        reply.authorization = kAuthorization;
        return reply;
    };
    server.on("/p/app.jad", protect(Reply::ok("MIDlet-Name: App\nRIM-COD-URL: app.cod\nRIM-COD-URL-1: " + foreignModule +
                                              "\n")));
    server.on("/p/app.cod", protect(Reply::ok("\xDE\xC0\xFF\xFF main")));
    elsewhere.on("/lib.cod", Reply::ok("\xDE\xC0\xFF\xFF library"));

    testsupport::TempFolder temp;
    TestStore host(temp.path().string() + "/");
    std::string body;
    const std::string address = "http://me:secret@127.0.0.1:" + std::to_string(server.port()) + "/p/app.jad";
    ASSERT_TRUE(host.FetchDescriptor(address, body)) << ::testing::PrintToString(host.lines);
    const Descriptor record = ReadDescriptor(body);
    ASSERT_TRUE(IsValid(record));
    host.list = CodList(record);
    ASSERT_TRUE(host.Store(record).ok()) << ::testing::PrintToString(host.lines);

    EXPECT_EQ(testsupport::ReadFile(temp.path() / "App" / "app.cod"), "\xDE\xC0\xFF\xFF main");
    EXPECT_EQ(testsupport::ReadFile(temp.path() / "App" / "lib.cod"), "\xDE\xC0\xFF\xFF library");
    ASSERT_EQ(server.requests().size(), 2u);
    for (const auto& request : server.requests()) EXPECT_EQ(request.header("Authorization"), kAuthorization);
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_EQ(elsewhere.requests()[0].header("Authorization"), std::nullopt);
    for (const auto& line : host.lines) EXPECT_THAT(line, Not(HasSubstr("secret")));
    for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
        if (entry.is_regular_file()) {
            EXPECT_THAT(testsupport::ReadFile(entry.path()), Not(HasSubstr("secret")));
        }
    }
}

}  // namespace
}  // namespace retrieval

// The server as it is deployed: behind a reverse proxy whose X-Forwarded-For it believes (and no
// one else's), and as several servers over one database.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/raw_client.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using nlohmann::json;
using servertest::RawConnection;

int GetFrom(int port, const char* from, const std::string& forwardedFor) {
    RawConnection c(port, from);
    c.Send("GET /v1/leaderboard HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Forwarded-For: " + forwardedFor +
           "\r\n\r\n");
    return servertest::StatusOf(c.ReadToClose());
}

// The rate limit counts the client the proxy names; a client that names itself is counted by its
// own address.
TEST(Deployment, OnlyATrustedProxyNamesTheClient) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    servertest::ServerProcess server(dir.str());
    ASSERT_TRUE(server.Start({"--trusted-proxy", "127.0.0.1", "--rate-limit", "0.01"})) << server.log;
    const int port = server.port();
    EXPECT_EQ(GetFrom(port, "127.0.0.1", "1.1.1.1"), 200);
    EXPECT_EQ(GetFrom(port, "127.0.0.1", "1.1.1.1"), 429) << "the same client behind the proxy";
    EXPECT_EQ(GetFrom(port, "127.0.0.1", "9.9.9.9, 2.2.2.2"), 200) << "another client (the proxy's entry)";
    // A proxy may add a line of its own after the client's: the client's line names no one.
    EXPECT_EQ(GetFrom(port, "127.0.0.1", "1.1.1.1\r\nX-Forwarded-For: 5.5.5.5"), 200)
        << "the proxy's line, not the client's";
    EXPECT_EQ(GetFrom(port, "127.0.0.2", "3.3.3.3"), 200);
    EXPECT_EQ(GetFrom(port, "127.0.0.2", "4.4.4.4"), 429) << "not a proxy: its header names no one";
    EXPECT_NE(server.Log().find("\"client\":\"2.2.2.2\""), std::string::npos) << "the log has the client";
}

// Two servers over one database (PostgreSQL; or one SQLite folder): a run sent to both is stored
// once, and a name claimed through one is claimed on the other.
TEST(Deployment, TwoServersOverOneDatabaseAreOneService) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    servertest::ServerProcess a(dir.str()), b(dir.str());
    ASSERT_TRUE(a.Start()) << a.log;
    ASSERT_TRUE(b.Start()) << b.log;
    const std::string run = servertest::Text(servertest::Record(501, servertest::Taps(5, 20, "RL")));
    std::vector<int> status(2);
    std::thread ta([&] { status[0] = a.PostRun("both", run)->status; });
    std::thread tb([&] { status[1] = b.PostRun("both", run)->status; });
    ta.join();
    tb.join();
    // Both first posts under a free name at once: one stores it; the other finds it stored (200) or
    // the name claimed a moment ago (401, 403).
    if (status[1] == 201) std::swap(status[0], status[1]);
    EXPECT_EQ(status[0], 201) << status[0] << " " << status[1];
    EXPECT_TRUE(status[1] == 200 || status[1] == 401 || status[1] == 403) << status[1];

    auto claimed = a.PostRun("claimed", servertest::Text(servertest::Record(502, servertest::Taps(4, 20, "LR"))));
    ASSERT_EQ(claimed->status, 201) << claimed->body;
    auto c = b.Client();
    auto stolen = c.Post("/v1/runs",
                         json{{"player", "Cla1med"},
                              {"replay", servertest::Text(servertest::Record(503, servertest::Taps(6, 20, "RLR")))}}
                             .dump(),
                         "application/json");
    ASSERT_TRUE(stolen);
    EXPECT_EQ(stolen->status, 401) << stolen->body;
    json board = json::parse(c.Get("/v1/leaderboard")->body);
    EXPECT_EQ(board["rows"].size(), 2u) << board.dump();
}

}  // namespace

// The game's score-server client against a real server: runs sent in the background, kept in the
// outbox while the server is away (also across a restart of the game), refused runs set aside.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "platform/http_game_services.h"
#include "services/local_game_services.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using nlohmann::json;
using platform::HttpGameServices;
using servertest::ServerProcess;

constexpr const char* kBoard = "HP1RmyCrcQ6y3yeY8Q";

// A free port below the range the system hands out for "any port", so no other test's server can
// be given it while this test's server is away.
int FreePort() {
    std::mt19937 pick(static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < 200; ++attempt) {
        int port = 20000 + static_cast<int>(pick() % 12000);
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        bool free = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (free) return port;
    }
    return 0;
}

std::unique_ptr<HttpGameServices> Client(int port, const std::string& outbox, const std::string& player = "queue-test",
                                         bool chosen = false, const std::string& cache = "") {
    HttpGameServices::Options o;
    o.url = "http://127.0.0.1:" + std::to_string(port);
    o.player = player;
    o.chosenName = chosen;
    o.newName = [] { return std::string("second choice"); };
    o.outboxDir = outbox;
    o.retrySeconds = 0.05;
    o.maxRetrySeconds = 0.2;
    hopper::GameServicesConfig config;
    config.leaderboard = kBoard;
    return std::make_unique<HttpGameServices>(std::make_unique<hopper::LocalGameServices>(config), o,
                                              cache.empty() ? nullptr : std::make_unique<platform::FileTextCache>(cache));
}

// Frames go by (the client's answers arrive in Update) until `done` or a generous bound.
template <class F>
bool Until(HttpGameServices& client, F done) {
    for (int i = 0; i < 3000 && !done(); ++i) {
        client.Update(0.02f);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

size_t FilesIn(const std::string& dir) {
    std::error_code ec;
    size_t n = 0;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        n += it->is_regular_file();
    return n;
}

class ScoreClient : public ::testing::Test {
protected:
    void SetUp() override {
        servertest::EmptyPostgres();
        port_ = FreePort();
        ASSERT_GT(port_, 0);
    }
    testsupport::TempDir serverDir_, gameDir_;
    int port_ = 0;
};

TEST_F(ScoreClient, ARunMadeOfflineIsSentWhenTheServerComesBackEvenAfterARestart) {
    const servertest::Replay run = servertest::Record(71, servertest::Taps(5, 20, "RL"));
    const std::string outbox = gameDir_ / "outbox";
    {
        auto offline = Client(port_, outbox);
        offline->RunEnded(servertest::Text(run));
        offline->ReportScore(run.score, kBoard, nullptr);
        ASSERT_TRUE(Until(*offline, [&] { return FilesIn(outbox) == 1; })) << "the run waits on disk";
    }  // the game quits with the server still away
    EXPECT_EQ(FilesIn(outbox), 1u);

    ServerProcess server(serverDir_.str());
    ASSERT_TRUE(server.Start({}, port_)) << server.log;
    auto back = Client(port_, outbox);
    ASSERT_TRUE(Until(*back, [&] { return back->Waiting() == 0; })) << "sent at the next start";

    back->WantBoard("any");
    ASSERT_TRUE(Until(*back, [&] { return back->Board("any") != nullptr; }));
    const platform::RemoteBoard& board = *back->Board("any");
    ASSERT_EQ(board.rows.size(), 1u);
    EXPECT_EQ(board.rows[0].player, "queue-test");
    EXPECT_EQ(board.rows[0].score, run.score);
    ASSERT_TRUE(board.you.has_value());
    EXPECT_EQ(board.you->rank, 1);
}

TEST_F(ScoreClient, ARefusedRunIsSetAsideNotSentAgain) {
    servertest::Replay forged = servertest::Record(72, servertest::Taps(5, 20, "LR"));
    forged.score += 5;
    ServerProcess server(serverDir_.str());
    ASSERT_TRUE(server.Start({}, port_)) << server.log;
    const std::string outbox = gameDir_ / "outbox";
    auto client = Client(port_, outbox);
    client->RunEnded(servertest::Text(forged));
    client->ReportScore(forged.score, kBoard, nullptr);
    ASSERT_TRUE(Until(*client, [&] { return FilesIn(outbox + "/refused") == 1; }));
    EXPECT_EQ(client->Waiting(), 0u);

    auto c = server.Client();
    auto r = c.Get("/v1/leaderboard");
    ASSERT_TRUE(r);
    EXPECT_TRUE(json::parse(r->body)["rows"].empty());
}

// A board and a run seen once are there again with the server away, in the next session too: the
// rows still name their runs, and the run plays from what was kept.
TEST_F(ScoreClient, BoardsAndRunsSeenOnceAreThereOffline) {
    using State = HttpGameServices::RunState;
    const servertest::Replay run = servertest::Record(73, servertest::Taps(6, 20, "RL"));
    const std::string outbox = gameDir_ / "outbox", cache = gameDir_ / "cache";
    long long id = 0;
    {
        ServerProcess server(serverDir_.str());
        ASSERT_TRUE(server.Start({}, port_)) << server.log;
        auto online = Client(port_, outbox, "queue-test", false, cache);
        online->RunEnded(servertest::Text(run));
        online->ReportScore(run.score, kBoard, nullptr);
        ASSERT_TRUE(Until(*online, [&] { return online->Waiting() == 0; }));
        online->WantBoard("any");
        ASSERT_TRUE(Until(*online, [&] { return online->BoardIsFresh("any"); }));
        ASSERT_EQ(online->Board("any")->rows.size(), 1u);
        id = online->Board("any")->rows[0].run;
        ASSERT_GT(id, 0);
        EXPECT_EQ(online->Board("any")->you->run, id);
        ASSERT_TRUE(Until(*online, [&] { return online->WantRun(id).state != State::Waiting; }));
        HttpGameServices::RunFetch got = online->WantRun(id);
        ASSERT_EQ(got.state, State::Ready) << got.why;
        EXPECT_EQ(got.run.replay, servertest::Text(run));
        EXPECT_EQ(got.run.player, "queue-test");
        EXPECT_EQ(got.run.score, run.score);
        ASSERT_TRUE(Until(*online, [&] { return online->WantRun(id + 1).state != State::Waiting; }));
        EXPECT_EQ(online->WantRun(id + 1).state, State::Missing);
    }  // the server goes, and so does this session

    auto offline = Client(port_, outbox, "queue-test", false, cache);
    const platform::RemoteBoard* kept = offline->Board("any");
    ASSERT_NE(kept, nullptr) << "the last answer was kept";
    EXPECT_FALSE(offline->BoardIsFresh("any"));
    ASSERT_EQ(kept->rows.size(), 1u);
    EXPECT_EQ(kept->rows[0].run, id);
    HttpGameServices::RunFetch again = offline->WantRun(id);
    ASSERT_EQ(again.state, State::Ready) << "at once, from what was kept";
    EXPECT_EQ(again.run.replay, servertest::Text(run));
    ASSERT_TRUE(Until(*offline, [&] { return offline->WantRun(id + 7).state != State::Waiting; }));
    EXPECT_EQ(offline->WantRun(id + 7).state, State::Unreachable);
    EXPECT_EQ(offline->Board("daily-2026-12-24"), nullptr) << "a board never seen has no rows";
}

// Someone else has the name: a name the game made up gives way to another, under which the run
// goes and which the game is told to keep with its token; a name the player chose stays theirs to
// change, and the run is set aside.
TEST_F(ScoreClient, ANameSomeoneElseHasIsReplacedWhenMadeUpAndKeptWhenChosen) {
    ServerProcess server(serverDir_.str());
    ASSERT_TRUE(server.Start({}, port_)) << server.log;
    ASSERT_EQ(server.PostRun("Taken", servertest::Text(servertest::Record(73, servertest::Taps(3, 20, "RL"))))->status,
              201);
    const servertest::Replay run = servertest::Record(74, servertest::Taps(5, 20, "LR"));

    auto madeUp = Client(port_, gameDir_ / "a", "taken");
    std::vector<platform::ServerIdentity> kept;
    madeUp->onIdentity = [&](const platform::ServerIdentity& id) { kept.push_back(id); };
    madeUp->RunEnded(servertest::Text(run));
    madeUp->ReportScore(run.score, kBoard, nullptr);
    ASSERT_TRUE(Until(*madeUp, [&] { return madeUp->Waiting() == 0 && !kept.empty() && !kept.back().token.empty(); }));
    EXPECT_EQ(kept.back().name, "second choice");
    EXPECT_EQ(madeUp->identity(), kept.back());
    auto c = server.Client();
    json board = json::parse(c.Get("/v1/leaderboard?player=second%20choice")->body);
    EXPECT_EQ(board["player"]["score"], run.score);

    auto chosen = Client(port_, gameDir_ / "b", "TAKEN", true);
    chosen->RunEnded(servertest::Text(servertest::Record(75, servertest::Taps(4, 20, "R"))));
    chosen->ReportScore(1, kBoard, nullptr);
    ASSERT_TRUE(Until(*chosen, [&] { return FilesIn(gameDir_ / "b/refused") == 1; }));
    EXPECT_EQ(chosen->identity().name, "TAKEN");
}

}  // namespace

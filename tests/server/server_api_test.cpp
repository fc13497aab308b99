// The score service end to end: a real server process on loopback, real HTTP, a real database
// (SQLite, or PostgreSQL when HOPPER_TEST_DB names one).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using nlohmann::json;
using servertest::Record;
using servertest::ServerProcess;
using servertest::Taps;
using servertest::Text;

// Runs each test against a newly started server process and compares its HTTP answers with values
// the test works out from replays it recorded itself. The fixture starts a server with no extra
// options; tests that need a tight limit or a raw socket build their own server instead. Either
// way the PostgreSQL data is emptied before the start, because exact row counts, ranks and
// duplicate checks hold only if no runs are left from another test.
class ServerApi : public ::testing::Test {
protected:
    void SetUp() override {
        servertest::EmptyPostgres();
        ASSERT_TRUE(server_.Start()) << server_.log;
    }

    // The result is empty when no HTTP answer came back at all, so callers assert on it before
    // reading the status.
    httplib::Result PostRun(const std::string& player, const std::string& replay) {
        return server_.PostRun(player, replay);
    }
    // The query is appended as it stands, so it must bring its own "?" and be percent-encoded
    // already. A failed request marks the test failed and returns a JSON null, whose "rows" would
    // also look empty; the failure recorded here keeps such a result from passing an emptiness
    // check.
    json Board(const std::string& query = "") {
        auto c = server_.Client();
        auto r = c.Get(("/v1/leaderboard" + query).c_str());
        EXPECT_TRUE(r && r->status == 200) << query << ": " << (r ? r->body : httplib::to_string(r.error()));
        if (!r || r->status != 200) return nullptr;
        return json::parse(r->body);
    }

    // Must be declared before server_, whose initializer reads its path. Members are destroyed in
    // reverse order, so the server object also goes before the directory it was given.
    testsupport::TempDir dir_;
    ServerProcess server_{dir_.str()};
};

TEST_F(ServerApi, HealthSaysTheDatabaseIsUp) {
    auto c = server_.Client();
    auto r = c.Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    json body = json::parse(r->body);
    EXPECT_EQ(body["status"], "ok");
    EXPECT_EQ(body["database"], servertest::PostgresUrl() ? "postgresql" : "sqlite");
}

TEST_F(ServerApi, VerifiedRunsMakeTheBoardBestFirstWithThePlayersRank) {
    struct Case {
        std::string player;
        uint64_t seed;
        int taps;
    };
    // Four runs by three players: ann appears twice, so the board must fold her two runs into one
    // row and show three rows, not four.
    const std::vector<Case> runs = {{"ann", 11, 3}, {"bob", 12, 9}, {"cat", 13, 6}, {"ann", 14, 1}};
    std::map<std::string, long long> best;
    for (const Case& c : runs) {
        servertest::Replay run = Record(c.seed, Taps(c.taps, 20, "RL"));
        auto r = PostRun(c.player, Text(run));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 201) << r->body;
        json body = json::parse(r->body);
        EXPECT_EQ(body["score"], run.score);
        EXPECT_EQ(body["duplicate"], false);
        // A player not yet in the map starts at 0, so the first run sets the value and a later,
        // lower one leaves it alone. The expected board thus comes from the recorded scores, with
        // no score written into the test.
        best[c.player] = std::max<long long>(best[c.player], run.score);
    }

    json board = Board("?board=any&limit=10&player=cat");
    ASSERT_TRUE(board.is_object());
    ASSERT_EQ(board["rows"].size(), 3u) << "one row a player: their best run";
    // Starts at the largest value so that the first row passes whatever its score; after that each
    // row may equal the one before it but not exceed it.
    long long previous = LLONG_MAX;
    int catRank = 0;
    for (const json& row : board["rows"]) {
        EXPECT_LE(row["score"].get<long long>(), previous);
        previous = row["score"].get<long long>();
        EXPECT_EQ(row["score"], best[row["player"].get<std::string>()]);
        if (row["player"] == "cat") catRank = row["rank"].get<int>();
    }
    // The "player" entry must agree with the rows in the same answer. catRank stays 0 if no row
    // for cat was seen.
    EXPECT_EQ(board["player"]["rank"], catRank);
    EXPECT_EQ(board["player"]["score"], best["cat"]);

    // The limit cuts three rows down to one, while the player asked about gets an entry of its
    // own, which is null here.
    json top1 = Board("?limit=1&player=nobody");
    ASSERT_EQ(top1["rows"].size(), 1u);
    EXPECT_TRUE(top1["player"].is_null()) << "a player with no run has no rank";
}

// Every score on a board can be watched: its row names the run, and the run comes back with the
// very replay that was posted.
TEST_F(ServerApi, ARowsRunIsServedWithTheReplayThatMadeIt) {
    // Different seeds and turns give two different replays; the same text posted twice would be
    // stored once and give only one id.
    const std::string slow = Text(Record(71, Taps(3, 20, "RL"))), fast = Text(Record(72, Taps(8, 20, "LR")));
    std::map<std::string, long long> ids;
    for (const auto& [who, run] : {std::pair{"slow", slow}, std::pair{"fast", fast}}) {
        auto r = PostRun(who, run);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 201) << r->body;
        ids[who] = json::parse(r->body)["id"].get<long long>();
    }
    json board = Board("?player=slow");
    ASSERT_EQ(board["rows"].size(), 2u);
    for (const json& row : board["rows"]) EXPECT_EQ(row["run"], ids[row["player"].get<std::string>()]);
    EXPECT_EQ(board["player"]["run"], ids["slow"]);

    // The id the server gave when the run was posted is the key here, so this follows the path
    // from a board row to its replay.
    auto c = server_.Client();
    auto got = c.Get(("/v1/runs/" + std::to_string(ids["fast"])).c_str());
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200) << got->body;
    json run = json::parse(got->body);
    EXPECT_EQ(run["id"], ids["fast"]);
    EXPECT_EQ(run["player"], "fast");
    EXPECT_EQ(run["board"], "any");
    EXPECT_EQ(run["score"], json::parse(fast)["score"]);
    // The replay is a string inside the JSON answer and is compared as a string, so writing it out
    // again with other spacing or key order would fail even if the run were the same.
    EXPECT_EQ(run["replay"], fast) << "byte for byte";
    EXPECT_EQ(got->get_header_value("Access-Control-Allow-Origin"), "*");

    // A well-formed id with no run, zero, a number too long for 64 bits, a negative one and one
    // with a trailing letter must all look the same to a client: 404, not a 400 or a 500.
    for (const std::string& path : {std::string("/v1/runs/999999"), std::string("/v1/runs/0"),
                                    std::string("/v1/runs/99999999999999999999999"), std::string("/v1/runs/-1"),
                                    std::string("/v1/runs/1x")}) {
        auto missing = c.Get(path.c_str());
        ASSERT_TRUE(missing) << path;
        EXPECT_EQ(missing->status, 404) << path << ": " << missing->body;
    }
    // This path has just answered a GET with 200, so the 405 is about the method and not about a
    // missing run.
    auto written = c.Delete(("/v1/runs/" + std::to_string(ids["fast"])).c_str());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->status, 405);
}

TEST_F(ServerApi, ForgedReplaysAreRefusedAndNotStored) {
    const servertest::Replay honest = Record(21, Taps(6, 20, "RRL"));
    // A run that scored nothing would be a poor base: without its first tap it might still end
    // with the score it claims.
    ASSERT_GT(honest.score, 0);
    // Copies the honest run before changing it, so each entry differs from it by its one change
    // and no forgery carries over into the next.
    auto forged = [&](auto change) {
        servertest::Replay r = honest;
        change(r);
        return r;
    };
    // Each entry still serializes as a well-formed replay, so the answer expected is 422 for a run
    // that fails the check, not 400 for one that can't be read. The cause is flipped to a value
    // that surely differs: lava becomes mud, and anything else becomes lava. The last entry keeps
    // seed 21 and changes only the board.
    const std::vector<std::pair<std::string, servertest::Replay>> forgeries = {
        {"score raised by one", forged([](servertest::Replay& r) { r.score += 1; })},
        {"score of a thousand", forged([](servertest::Replay& r) { r.score = 1000; })},
        {"the first tap taken out", forged([](servertest::Replay& r) { r.taps.erase(r.taps.begin()); })},
        {"another cause of death",
         forged([](servertest::Replay& r) { r.cause = r.cause == "lava" ? "mud" : "lava"; })},
        {"other rules", forged([](servertest::Replay& r) { r.gameVersion = "0.0.1"; })},
        {"today's board on another seed",
         forged([](servertest::Replay& r) { r.board = hopper::replay::TodaysBoard(); })},
    };
    for (const auto& [what, replay] : forgeries) {
        auto r = PostRun("mallory", Text(replay));
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->status, 422) << what << ": " << r->body;
        json body = json::parse(r->body);
        EXPECT_EQ(body["error"], "the run does not verify") << what;
        // A missing reason reads as an empty one here, so both fail.
        EXPECT_FALSE(body.value("reason", "").empty()) << what;
    }
    EXPECT_TRUE(Board()["rows"].empty()) << "nothing forged is stored";
}

// Everyone plays the same seed on a day's board, and its runs rank there, apart from any seed's.
TEST_F(ServerApi, ADaysRunRanksOnThatDaysBoardOnly) {
    // Read once and reused, so the seed, the posted board and the query name the same day even if
    // the date changes during the test.
    const std::string day = hopper::replay::TodaysBoard();
    servertest::Replay run = Record(*hopper::replay::DailySeed(day), Taps(5, 20, "RL"));
    run.board = day;
    auto r = PostRun("early", Text(run));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    EXPECT_EQ(json::parse(r->body)["board"], day);
    json daily = Board("?board=" + day + "&player=early");
    ASSERT_EQ(daily["rows"].size(), 1u);
    EXPECT_EQ(daily["rows"][0]["score"], run.score);
    EXPECT_EQ(daily["player"]["rank"], 1);
    EXPECT_TRUE(Board("?board=any")["rows"].empty());
    EXPECT_TRUE(Board("?board=daily-2000-01-01")["rows"].empty());

    // This run is recorded properly on its own seed, so the mismatch between seed and day is what
    // must refuse it.
    servertest::Replay otherSeed = Record(run.seed + 1, Taps(5, 20, "RL"));
    otherSeed.board = day;
    auto wrong = PostRun("late", Text(otherSeed));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 422) << wrong->body;
    EXPECT_NE(json::parse(wrong->body).value("reason", "").find("is not the seed of " + day), std::string::npos)
        << wrong->body;
}

// A day's board takes runs on its day (and a few hours after, for runs that waited offline), never
// a board of a day to come or one long gone.
TEST_F(ServerApi, ADaysBoardTakesRunsOnlyWhileItIsOpen) {
    // Both days have a seed and each run uses its own day's, so the seed can't be the ground for
    // refusal. The reason must then tell the two apart: 2099 is not open yet, 2000 is closed.
    for (const std::string day : {"daily-2099-12-31", "daily-2000-01-01"}) {
        servertest::Replay run = servertest::Claim(*hopper::replay::DailySeed(day), Taps(3, 20, "R"));
        run.board = day;
        auto r = PostRun("eager", Text(run));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 422) << day << ": " << r->body;
        const std::string reason = json::parse(r->body).value("reason", "");
        EXPECT_NE(reason.find(day == "daily-2099-12-31" ? "is not open yet" : "is closed"), std::string::npos)
            << reason;
    }
}

// The first post creates the run and gets 201. Sending the same text again gets 200 with
// "duplicate" true, and the answer names the first sender even when copycat sends it, so nobody
// can take over a run by posting it again.
TEST_F(ServerApi, TheSameReplayTwiceIsStoredOnceUnderItsFirstSender) {
    const std::string run = Text(Record(31, Taps(4, 20, "LR")));
    auto first = PostRun("first", run);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 201);
    for (const char* again : {"first", "copycat"}) {
        auto r = PostRun(again, run);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200) << again;
        json body = json::parse(r->body);
        EXPECT_EQ(body["duplicate"], true) << again;
        EXPECT_EQ(body["player"], "first") << again;
    }
    json board = Board();
    ASSERT_EQ(board["rows"].size(), 1u);
    EXPECT_EQ(board["rows"][0]["player"], "first");
}

TEST_F(ServerApi, BadRequestsGetTheirOwnStatus) {
    const std::string run = Text(Record(41, Taps(2, 20, "R")));
    json future = json::parse(run);
    // Still a well-formed replay apart from its version, which is why it expects 422, while the
    // text "hello" expects 400.
    future["version"] = 99;
    // 300 KiB of text that is no replay: the 413 expected for it shows that size is judged before
    // content, which would have given 400.
    const std::string big(300 * 1024, 'x');
    struct Case {
        std::string what, method, path, type, body;
        int status;
    };
    // Takes JSON values rather than strings so that cases can put a number or an object where the
    // service wants text.
    auto envelope = [](json player, json replay) {
        return json{{"player", player}, {"replay", replay}}.dump();
    };
    // Where it can, a case spoils one thing only: the plain text one carries a valid body, so its
    // type alone earns the 415. A known path with the wrong method expects 405, an unknown path
    // 404. The percent-encoded values decode to quotes and SQL, such as x' OR '1'='1, and must be
    // refused as malformed names.
    const std::vector<Case> cases = {
        {"plain text", "POST", "/v1/runs", "text/plain", envelope("p", run), 415},
        {"form", "POST", "/v1/runs", "application/x-www-form-urlencoded", "player=p", 415},
        {"not JSON", "POST", "/v1/runs", "application/json", "{\"player\":", 400},
        {"a JSON list", "POST", "/v1/runs", "application/json", "[1,2]", 400},
        {"no player", "POST", "/v1/runs", "application/json", json{{"replay", run}}.dump(), 400},
        {"player with markup", "POST", "/v1/runs", "application/json", envelope("<b>x</b>", run), 400},
        {"player too long", "POST", "/v1/runs", "application/json", envelope(std::string(41, 'a'), run), 400},
        {"player a number", "POST", "/v1/runs", "application/json", envelope(7, run), 400},
        {"replay an object", "POST", "/v1/runs", "application/json", envelope("p", json::object()), 400},
        {"replay not a replay", "POST", "/v1/runs", "application/json", envelope("p", "hello"), 400},
        {"replay of a future version", "POST", "/v1/runs", "application/json", envelope("p", future.dump()),
         422},
        {"body too large", "POST", "/v1/runs", "application/json", envelope("p", big), 413},
        {"limit zero", "GET", "/v1/leaderboard?limit=0", "", "", 400},
        {"limit a word", "GET", "/v1/leaderboard?limit=ten", "", "", 400},
        {"limit too high", "GET", "/v1/leaderboard?limit=101", "", "", 400},
        {"board in capitals", "GET", "/v1/leaderboard?board=ANY", "", "", 400},
        {"board with a quote", "GET", "/v1/leaderboard?board=any%27%3B%20DROP%20TABLE%20runs%3B--", "", "",
         400},
        {"player with a quote", "GET", "/v1/leaderboard?player=x%27%20OR%20%271%27%3D%271", "", "", 400},
        {"no such path", "GET", "/v1/nothing", "", "", 404},
        {"runs read", "GET", "/v1/runs", "", "", 405},
        {"runs deleted", "DELETE", "/v1/runs", "", "", 405},
        {"board written", "POST", "/v1/leaderboard", "application/json", "{}", 405},
    };
    for (const Case& c : cases) {
        // A new client for each case, so a connection the server closes after one refusal can't
        // disturb the next case.
        auto client = server_.Client();
        // Any method other than GET or DELETE is sent as a POST, so a case with a new method needs
        // a branch here.
        httplib::Result r = c.method == "GET"      ? client.Get(c.path.c_str())
                            : c.method == "DELETE" ? client.Delete(c.path.c_str())
                                                   : client.Post(c.path.c_str(), c.body, c.type.c_str());
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
        // With exceptions turned off, a body that isn't JSON parses to a discarded value, which is
        // not an object, so the check below fails with the case's name instead of the test ending
        // in a throw.
        json body = json::parse(r->body, nullptr, false);
        EXPECT_TRUE(body.is_object() && body.contains("error")) << c.what << ": " << r->body;
    }
    // None of it hurt the service.
    auto r = PostRun("p", run);
    ASSERT_TRUE(r);
    // Several refused cases carried this same run. A 201 rather than the 200 of a duplicate shows
    // that none of them stored it.
    EXPECT_EQ(r->status, 201);
}

TEST_F(ServerApi, APageFromAnotherOriginMayPostRunsAndReadTheBoard) {
    auto c = server_.Client();
    auto preflight = c.Options("/v1/runs");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    // Searched rather than compared, so other methods may be listed too. The allowed headers below
    // are compared whole, and a change to that list must be made here as well.
    EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Content-Type, Authorization");
    auto board = c.Get("/v1/leaderboard");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->get_header_value("Access-Control-Allow-Origin"), "*");
}

TEST_F(ServerApi, ANameThatReadsLikeSqlIsJustAName) {
    // Made of letters, spaces and hyphens, so unlike the names with quotes or markup it is
    // accepted, and it must come back unchanged.
    const std::string name = "x-- DROP TABLE best";
    auto r = PostRun(name, Text(Record(51, Taps(3, 20, "LLR"))));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    json board = Board("?player=x--%20DROP%20TABLE%20best");
    ASSERT_EQ(board["rows"].size(), 1u);
    EXPECT_EQ(board["rows"][0]["player"], name);
    EXPECT_EQ(board["player"]["rank"], 1);
}

TEST(ServerLimits, AClientOverItsAllowanceIsToldToWait) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    ServerProcess server(dir.str());
    // One request now and then one a hundred seconds: the second request is surely over it.
    ASSERT_TRUE(server.Start({"--rate-limit", "0.01"})) << server.log;
    auto c = server.Client();
    auto first = c.Get("/v1/leaderboard");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    auto second = c.Get("/v1/leaderboard");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 429);
    // Only the header's presence is checked, not how long it asks the client to wait.
    EXPECT_FALSE(second->get_header_value("Retry-After").empty());
}

// Checker processes have a CPU budget as a backstop (threads are bounded by the frames they play).
TEST(ServerLimits, ARunOverTheCpuBudgetIsRefusedAndTheServerGoesOn) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    ServerProcess server(dir.str());
    ASSERT_TRUE(server.Start({"--checkers", "processes", "--cpu-seconds", "0.01", "--check-speed", "1000000", "--workers", "1"}))
        << server.log;
    // An honest recording, so the refusal comes from the budget and not from the score. With one
    // worker, the second attempt depends on that worker's checker being replaced, and a second 422
    // rather than a 200 shows the first attempt stored nothing.
    const std::string run = Text(Record(61, Taps(40, 20, "RL")));
    for (int attempt = 0; attempt < 2; ++attempt) {  // the second finds a fresh checker
        auto c = server.Client();
        auto r = c.Post("/v1/runs", json{{"player", "p"}, {"replay", run}}.dump(), "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 422) << r->body;
    }
    auto c = server.Client();
    auto health = c.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

TEST(ServerLimits, AStalledClientLosesItsConnectionAndOthersAreServed) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    ServerProcess server(dir.str());
    ASSERT_TRUE(server.Start()) << server.log;
    // A raw socket, because an HTTP client would send the whole request.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server.port()));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Promises 100 bytes of body and sends 5, which leaves the server waiting for 95 that never
    // come.
    const char* half = "POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"pla";
    ASSERT_GT(send(s, half, strlen(half), 0), 0);

    // Asked while the half request is still pending; reading the stalled socket first would wait
    // until it was closed and prove nothing about other clients.
    auto c = server.Client();
    auto r = c.Get("/healthz");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);

    // The stalled request is dropped by the server, not left to hold its connection.
    timeval bound{60, 0};
    // Bounds each read at 60 seconds. If the server kept the connection, recv would return -1 and
    // the check for 0, an orderly close, would fail instead of the test hanging.
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    char buf[512];
    ssize_t n;
    std::string answer;
    while ((n = recv(s, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(n, 0) << "the server closes the connection";
    close(s);
}

// Clients that send their requests a byte at a time, each byte well inside the read timeout, take
// every request thread of a small server. Each is answered 408 once its request is overdue, and a
// client that asks properly is served meanwhile instead of waiting behind them.
TEST(ServerLimits, TricklingClientsAreCutOffAndCannotStarveOthers) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    ServerProcess server(dir.str());
    ASSERT_TRUE(server.Start({"--threads", "4", "--request-seconds", "1"})) << server.log;
    // Runs on a thread of its own and reports only through answer. If it can't connect, answer
    // stays empty, and the check for a 408 at the end fails.
    auto trickle = [&](std::string& answer) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(server.port()));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return close(s), void();
        // A head that never ends: a byte every 200 ms until the server answers (bounded at 2 min).
        const std::string head = "POST /v1/runs HTTP/1.1\r\nHost: x\r\nX-Slow: ";
        for (size_t i = 0; i < 600; ++i) {
            pollfd p{s, POLLIN, 0};
            // Sets the pace and watches for the answer at once: it waits up to 200 ms, and leaves
            // the loop as soon as the server has sent something or closed.
            if (poll(&p, 1, 200) > 0) break;
            // Once the 41 bytes of the head are sent, the X-Slow value goes on growing and the
            // blank line that would end the head never comes. With a limit of one second and five
            // bytes a second, the server should cut in within the first few bytes.
            const char c = i < head.size() ? head[i] : 'a';
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and kill the test process. Here send fails and the loop ends, so the answer
            // can still be read.
            if (send(s, &c, 1, MSG_NOSIGNAL) != 1) break;
        }
        timeval bound{60, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        char buf[512];
        ssize_t n;
        while ((n = recv(s, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
        close(s);
    };
    // Six clients against four request threads, so more are trickling than the server has threads.
    // The vector gets its full size now and is not resized, since each thread holds a reference to
    // its element.
    std::vector<std::string> answers(6);
    std::vector<std::thread> slow;
    for (std::string& answer : answers) slow.emplace_back(trickle, std::ref(answer));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // so they hold the threads first

    auto c = server.Client();
    auto r = c.Get("/healthz");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    // The threads write the answers, so they must all have finished before the loop below reads
    // them.
    for (std::thread& t : slow) t.join();
    for (const std::string& answer : answers) {
        // Searching backwards from position 0 can match only at the very start, so this gives 0
        // when the answer opens with the 408 status line and npos otherwise.
        EXPECT_EQ(answer.rfind("HTTP/1.1 408 ", 0), 0u) << answer;
        EXPECT_NE(answer.find("did not arrive in time"), std::string::npos) << answer;
    }
}

}  // namespace

// The server as its operator runs it: what it logs, what it counts, what its health says when the
// storage cannot write, how a checker's death is answered, and how it stops.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "tests/server/raw_client.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using nlohmann::json;
using servertest::RawConnection;
using servertest::Record;
using servertest::ServerProcess;
using servertest::Taps;
using servertest::Text;

std::vector<json> LogLines(const std::string& log) {
    std::vector<json> out;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line, nullptr, false));
    return out;
}

class ServerOps : public ::testing::Test {
protected:
    void Start(std::vector<std::string> extra = {}) {
        servertest::EmptyPostgres();
        ASSERT_TRUE(server_.Start(std::move(extra))) << server_.log;
    }
    httplib::Result Post(const std::string& player, const std::string& replay) {
        return server_.PostRun(player, replay);
    }
    int Health() {
        auto c = server_.Client();
        auto r = c.Get("/healthz");
        return r ? r->status : 0;
    }
    std::string Metrics() {
        auto c = server_.Client();
        auto r = c.Get("/metrics");
        return r && r->status == 200 ? r->body : "";
    }
    // Polls until `done` (the server's view changes within a second or two), bounded.
    template <class F>
    bool Eventually(F done) {
        for (int i = 0; i < 300 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return done();
    }
    testsupport::TempDir dir_;
    ServerProcess server_{dir_.str()};
};

TEST_F(ServerOps, EveryRequestIsOneJsonLineInTheLog) {
    Start();
    ASSERT_EQ(Post("logged", Text(Record(91, Taps(3, 20, "RL"))))->status, 201);
    auto c = server_.Client();
    ASSERT_EQ(c.Get("/v1/leaderboard?player=logged")->status, 200);
    ASSERT_EQ(c.Get("/nowhere")->status, 404);
    RawConnection raw(server_.port());
    raw.Send("POST /v1/runs HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n");
    ASSERT_EQ(servertest::StatusOf(raw.ReadToClose()), 400);

    std::vector<json> requests;
    ASSERT_TRUE(Eventually([&] {
        requests.clear();
        for (const json& line : LogLines(server_.Log())) {
            EXPECT_TRUE(line.is_object()) << "every line is JSON:\n" << server_.Log();
            if (line.is_object() && line["event"] == "request") requests.push_back(line);
        }
        return requests.size() >= 4;
    })) << server_.Log();
    const std::vector<std::pair<std::string, int>> expected = {
        {"/v1/runs", 201}, {"/v1/leaderboard", 200}, {"/nowhere", 404}, {"/v1/runs", 400}};
    for (size_t i = 0; i < expected.size(); ++i) {
        const json& r = requests[i];
        EXPECT_EQ(r["path"], expected[i].first) << r.dump() << " (the query, with its names, is not logged)";
        EXPECT_EQ(r["status"], expected[i].second) << r.dump();
        EXPECT_EQ(r["client"], "127.0.0.1") << r.dump();
        EXPECT_TRUE(r["ms"].is_number() && r["method"].is_string() && r["ts"].is_string()) << r.dump();
    }
}

TEST_F(ServerOps, MetricsCountRequestsChecksAndConnections) {
    Start();
    ASSERT_EQ(Post("counted", Text(Record(92, Taps(3, 20, "LR"))))->status, 201);
    servertest::Replay forged = Record(93, Taps(3, 20, "LR"));
    forged.score += 1;
    ASSERT_EQ(Post("counted", Text(forged))->status, 422);
    const std::string m = Metrics();
    for (const char* line : {
             "hopper_http_requests_total{route=\"/v1/runs\",method=\"POST\",status=\"201\"} 1",
             "hopper_http_requests_total{route=\"/v1/runs\",method=\"POST\",status=\"422\"} 1",
             "hopper_check_seconds_count{outcome=\"verified\"} 1",
             "hopper_check_seconds_bucket{outcome=\"rejected\",le=\"+Inf\"} 1",
             "hopper_checks_queued 0",
             "hopper_checks_running 0",
             "hopper_checker_restarts_total 0",
             "hopper_database_errors_total 0",
             "# TYPE hopper_check_seconds histogram",
         })
        EXPECT_NE(m.find(line), std::string::npos) << line << " in\n" << m;
    EXPECT_EQ(m.find("hopper_open_connections 0"), std::string::npos) << "this request's connection is open";
}

// A checker that dies under a check is the server's failure, not the run's: 503 with Retry-After,
// so the game sends it again, and the next check finds a fresh checker. (Checks on threads have no
// checker of their own to lose: a check that fails there is answered the same way.)
TEST_F(ServerOps, AKilledCheckerIsAnsweredTryAgainAndReplaced) {
    Start({"--checkers", "processes", "--workers", "1"});
    const std::string run = Text(Record(94, Taps(4, 20, "RL")));
    const std::vector<pid_t> checkers = server_.Children();
    ASSERT_EQ(checkers.size(), 1u);
    ASSERT_EQ(kill(checkers[0], SIGKILL), 0);

    auto r = Post("unlucky", run);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << r->body;
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
    auto again = Post("unlucky", run);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 201) << again->body;
    EXPECT_NE(Metrics().find("hopper_checker_restarts_total 1"), std::string::npos);
    EXPECT_TRUE(Eventually([&] { return server_.Log().find("\"event\":\"checker_crash\"") != std::string::npos; }));
}

// The storage refuses every write (as a full disk does): health says so, posts are 503, and both
// come back once writes do. Either database, the same shape: a trigger that fails the write.
TEST_F(ServerOps, HealthIsUnhealthyWhileTheStorageCannotWrite) {
    Start();
    ASSERT_EQ(Health(), 200);
    const bool postgres = servertest::PostgresUrl() != nullptr;
    auto exec = [&](const std::vector<std::string>& sql) {
        if (postgres) {
            pqxx::connection c(servertest::PostgresUrl());
            pqxx::work w(c);
            for (const std::string& s : sql) w.exec(s);
            w.commit();
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "scores.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        for (const std::string& s : sql) ASSERT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << s;
        sqlite3_close(db);
    };
    if (postgres) {
        exec({"CREATE FUNCTION disk_full() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'disk full'; END $$ "
              "LANGUAGE plpgsql",
              "CREATE TRIGGER full_health BEFORE INSERT OR UPDATE ON health FOR EACH ROW EXECUTE FUNCTION disk_full()",
              "CREATE TRIGGER full_runs BEFORE INSERT ON runs FOR EACH ROW EXECUTE FUNCTION disk_full()"});
    } else {
        exec({"CREATE TRIGGER full_health_i BEFORE INSERT ON health BEGIN SELECT RAISE(FAIL, 'disk full'); END",
              "CREATE TRIGGER full_health_u BEFORE UPDATE ON health BEGIN SELECT RAISE(FAIL, 'disk full'); END",
              "CREATE TRIGGER full_runs BEFORE INSERT ON runs BEGIN SELECT RAISE(FAIL, 'disk full'); END"});
    }
    EXPECT_TRUE(Eventually([&] { return Health() == 503; }));
    auto r = Post("waiting", Text(Record(95, Taps(3, 20, "RL"))));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503) << r->body;
    EXPECT_NE(server_.Log().find("\"event\":\"storage_error\""), std::string::npos);

    exec(postgres ? std::vector<std::string>{"DROP TRIGGER full_health ON health", "DROP TRIGGER full_runs ON runs"}
                  : std::vector<std::string>{"DROP TRIGGER full_health_i", "DROP TRIGGER full_health_u",
                                             "DROP TRIGGER full_runs"});
    EXPECT_TRUE(Eventually([&] { return Health() == 200; }));
    auto later = Post("waiting", Text(Record(95, Taps(3, 20, "RL"))));
    ASSERT_TRUE(later);
    EXPECT_EQ(later->status, 201) << later->body;
}

// The real thing on SQLite: files that cannot grow past 64 KiB. Runs stop being stored, and health
// says so instead of "ok".
TEST_F(ServerOps, HealthIsUnhealthyWhenTheDiskIsFull) {
    if (servertest::PostgresUrl()) GTEST_SKIP() << "PostgreSQL's disk is its own";
    Start();  // the database is made and migrated with room to spare
    server_.Stop();
    server_.wrapper = {"/usr/bin/prlimit", "--fsize=65536"};
    ASSERT_TRUE(server_.Start()) << server_.log;
    int stored = 0, refused = 0;
    for (uint64_t seed = 100; seed < 140 && refused == 0; ++seed) {
        auto r = Post("filler " + std::to_string(seed), Text(Record(seed, Taps(12, 15, "RLR"))));
        ASSERT_TRUE(r);
        if (r->status == 201) ++stored;
        else if (r->status == 503) ++refused;
        else FAIL() << r->status << " " << r->body;
    }
    ASSERT_EQ(refused, 1) << stored << " runs stored and the disk never filled";
    EXPECT_EQ(Health(), 503);
}

// SIGTERM: no new connections, what is under way finishes, and the server exits. A run sent just
// before is stored and answered.
TEST_F(ServerOps, DrainingFinishesTheRunUnderWay) {
    Start();
    const std::string run = json{{"player", "last"}, {"replay", Text(Record(96, Taps(4, 20, "RL")))}}.dump();
    RawConnection c(server_.port());
    ASSERT_TRUE(c.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));  // the connection is surely taken
    ASSERT_EQ(servertest::StatusOf(c.ReadAnswer()), 200);
    ASSERT_TRUE(c.Send("POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(run.size()) + "\r\n\r\n" + run));
    server_.Signal(SIGTERM);
    const std::string answer = c.ReadToClose(60);
    EXPECT_EQ(servertest::StatusOf(answer), 201) << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    const int status = server_.WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// What has not finished by --drain-seconds is answered 503 (sent again later), and the server goes.
TEST_F(ServerOps, DrainingGivesUpAtItsDeadlineWithTryAgain) {
    Start({"--drain-seconds", "1", "--request-seconds", "120"});
    RawConnection slow(server_.port());
    ASSERT_TRUE(slow.Send("POST /v1/runs HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                          "Content-Length: 100\r\n\r\n{\"player\":"));
    ASSERT_EQ(Health(), 200);  // the slow request is in by now
    server_.Signal(SIGTERM);
    const std::string answer = slow.ReadToClose(60);
    EXPECT_EQ(servertest::StatusOf(answer), 503) << answer;
    EXPECT_NE(answer.find("the server is stopping"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Retry-After: "), std::string::npos) << "a request still arriving, too: " << answer;
    const int status = server_.WaitExit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(ServerLoadTool, PrintsItsUsageForHelpAndRefusesAWrongOption) {
    struct Case {
        std::string args;
        int exit;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"--help", 0, "usage: hopper_server_load"},
        {"-h", 0, "usage: hopper_server_load"},
        {"--bogus 1", 2, "unknown option '--bogus'"},
        {"--clients", 2, "--clients needs a value"},
        {"--clients many", 2, "--clients: 'many'"},
    };
    for (const Case& c : cases) {
        FILE* p = popen((std::string(HOPPER_SERVER_LOAD_BINARY) + " " + c.args + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        const int status = pclose(p);
        EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.args << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
    }
}

}  // namespace

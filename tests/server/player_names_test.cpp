// Names that belong to their players: the first accepted run under a name claims it with a token,
// and no one posts under it (or under a name that reads the same) without that token.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "server/player_names.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using hopper::server::NameKey;
using nlohmann::json;
using servertest::Record;
using servertest::Taps;
using servertest::Text;

// A key is compared as a whole, so these checks pin both directions: spellings that must share a
// key, and near misses that must not.
TEST(NameKey, NamesThatReadAlikeAreOneName) {
    // Case, dots, dashes, underscores and spaces leave the key unchanged, and the digit 1 counts
    // as the letter i: "AL1CE_" and "a l i c e" both end up with the key of "alice".
    const std::vector<std::string> alice = {"alice", "Alice", "ALICE", "al1ce", "alice.", "a-lice", "a l i c e",
                                            "AL1CE_"};
    for (const std::string& n : alice) EXPECT_EQ(NameKey(n), NameKey("alice")) << n;
    // Some pairs swap one digit for a letter (0 and o, 5 and s, 8 and b); others set two letters
    // against one, so "rn" equals "m" and "vv" equals "w", which a character-by-character mapping
    // could not do.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"b0b", "bob"}, {"5am", "sam"}, {"Modern", "rnodern"}, {"wes", "vves"}, {"8en", "Ben"}};
    for (const auto& [a, b] : same) EXPECT_EQ(NameKey(a), NameKey(b)) << a << " / " << b;
    // "malice" and "alice2" contain the whole of "alice", so a prefix or substring match would
    // wrongly join them.
    for (const std::string other : {"alicia", "bob", "alice2", "malice"})
        EXPECT_NE(NameKey(other), NameKey("alice")) << other;
    // Digits that read as no letter keep names apart: a player's number is theirs.
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{{"joe7", "joe9"}, {"joe3", "joee"}, {"joe6", "joe9"}})
        EXPECT_NE(NameKey(a), NameKey(b)) << a << " / " << b;
    EXPECT_EQ(NameKey("..."), "") << "no letter or digit: no name";
}

// Each test gets a new fixture, with its own directory and server process, so a name claimed in
// one test is free in the next.
class PlayerNames : public ::testing::Test {
protected:
    void SetUp() override {
        // A Postgres database outlives the fixture's directory, so it is emptied before the server
        // starts.
        servertest::EmptyPostgres();
        ASSERT_TRUE(server_.Start()) << server_.log;
    }
    // An empty token means no Authorization header at all, which is how the tests tell a missing
    // token from a wrong one. Each call makes its own client, so threads can post at the same
    // time.
    httplib::Result Post(const std::string& player, const std::string& replay, const std::string& token = "") {
        auto c = server_.Client();
        httplib::Headers h;
        if (!token.empty()) h.emplace("Authorization", "Bearer " + token);
        return c.Post("/v1/runs", h, json{{"player", player}, {"replay", replay}}.dump(), "application/json");
    }
    // Any failure gives a null json, whose "rows" has size 0, so a caller's check for one row
    // fails instead of reading a bad answer.
    json Board(const std::string& query = "") {
        auto c = server_.Client();
        auto r = c.Get(("/v1/leaderboard" + query).c_str());
        return r && r->status == 200 ? json::parse(r->body) : json();
    }
    // Declared before the server, because members are built in order and destroyed in reverse: the
    // directory exists before the server is given its path and outlasts it.
    testsupport::TempDir dir_;
    servertest::ServerProcess server_{dir_.str()};
};

TEST_F(PlayerNames, TheFirstRunClaimsTheNameAndOnlyItsTokenPostsUnderItOrALookAlike) {
    const std::string first = Text(Record(201, Taps(3, 20, "RL")));
    auto claimed = Post("alice", first);
    ASSERT_TRUE(claimed);
    ASSERT_EQ(claimed->status, 201) << claimed->body;
    const std::string token = json::parse(claimed->body).value("token", "");
    // 64 characters at 4 bits each make the 256 bits.
    ASSERT_EQ(token.size(), 64u) << "256 random bits: " << claimed->body;

    servertest::Replay better = Record(202, Taps(12, 15, "RLR"));
    // The second run has to score higher, or a wrongly accepted post would leave the best score
    // unchanged and go unnoticed below.
    ASSERT_GT(better.score, Record(201, Taps(3, 20, "RL")).score);
    struct Case {
        const char* what;
        std::string name;
        std::string token;
        int status;
    };
    // A missing token gives 401 and a wrong one 403. The last case keeps the length at 64 and
    // always differs in the final character: an ending "a" becomes "b", any other ending becomes
    // "a".
    const std::vector<Case> refused = {
        {"no token", "alice", "", 401},
        {"no token, in capitals", "Alice", "", 401},
        {"no token, a look-alike", "al1ce.", "", 401},
        {"another token", "alice", std::string(64, 'a'), 403},
        {"a token with a letter changed", "ALICE", token.substr(0, 63) + (token.back() == 'a' ? "b" : "a"), 403},
    };
    for (const Case& c : refused) {
        auto r = Post(c.name, Text(better), c.token);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->status, c.status) << c.what << ": " << r->body;
        if (c.status == 401) {
            EXPECT_EQ(r->get_header_value("WWW-Authenticate"), "Bearer") << c.what;
        }
    }
    json board = Board("?player=alice");
    ASSERT_EQ(board["rows"].size(), 1u) << board.dump();
    EXPECT_EQ(board["player"]["score"], json::parse(claimed->body)["score"]) << "no one else raised alice's best";

    // With the token, any spelling of the name is alice's, shown as she claimed it.
    auto mine = Post("AL1CE", Text(better), token);
    ASSERT_TRUE(mine);
    // The same replay was refused five times above, so 201 here also shows that a refusal does not
    // store the run; a stored one would come back as a duplicate with 200.
    ASSERT_EQ(mine->status, 201) << mine->body;
    json body = json::parse(mine->body);
    EXPECT_EQ(body["player"], "alice");
    EXPECT_FALSE(body.contains("token")) << "the token is said once";
    board = Board("?player=Alice");
    ASSERT_EQ(board["rows"].size(), 1u);
    EXPECT_EQ(board["rows"][0]["player"], "alice");
    EXPECT_EQ(board["player"]["score"], better.score);
}

// The token lives with the game; the server keeps its hash and never writes the token anywhere.
TEST_F(PlayerNames, TheServerKeepsOnlyTheTokensHashAndNeverLogsIt) {
    auto r = Post("hash-only", Text(Record(203, Taps(3, 20, "LR"))));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 201) << r->body;
    const std::string token = json::parse(r->body)["token"];
    // This post sends the token in a request header, so the searches below cover a token received
    // as well as one issued.
    ASSERT_EQ(Post("hash-only", Text(Record(204, Taps(4, 20, "LR"))), token)->status, 201);

    std::string stored;
    if (servertest::PostgresUrl()) {
        pqxx::connection c(servertest::PostgresUrl());
        pqxx::work w(c);
        stored = w.exec1("SELECT token_hash FROM players WHERE name = 'hash-only'")[0].as<std::string>();
        // Every text column of every table, as one blob.
        for (const auto& row : w.exec("SELECT concat_ws(' ', p.*) FROM players p UNION ALL "
                                      "SELECT concat_ws(' ', r.*) FROM runs r"))
            EXPECT_EQ(std::string(row[0].c_str()).find(token), std::string::npos);
    } else {
        server_.Stop();  // its last connection folds the write-ahead log into the file
        // Searching the raw bytes covers every table at once, with no query to keep in step with
        // the schema.
        const std::string file = testsupport::ReadFile(dir_ / "scores.db");
        EXPECT_EQ(file.find(token), std::string::npos) << "the token is in the database";
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "scores.db").c_str(), &db), SQLITE_OK);
        sqlite3_stmt* q = nullptr;
        sqlite3_prepare_v2(db, "SELECT token_hash FROM players WHERE name = 'hash-only'", -1, &q, nullptr);
        // The text belongs to the statement and is copied before finalize frees it. With no row,
        // stored stays empty and the hash comparison below fails.
        if (sqlite3_step(q) == SQLITE_ROW) stored = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        sqlite3_finalize(q);
        sqlite3_close(db);
    }
    EXPECT_EQ(stored, hopper::server::TokenHash(token));
    EXPECT_EQ(server_.Log().find(token), std::string::npos) << "the token is in the log";
}

TEST_F(PlayerNames, TwoFirstRunsUnderOneNameAtOnceGiveItToOne) {
    // Different seeds make two different runs, so the loser is refused for the name and not
    // answered as a duplicate.
    const std::vector<std::string> runs = {Text(Record(205, Taps(3, 20, "RL"))), Text(Record(206, Taps(4, 20, "LR")))};
    // Each thread writes only its own element, and both are read after the joins, so no lock is
    // needed.
    std::vector<int> status(2);
    std::vector<std::thread> posts;
    for (int i = 0; i < 2; ++i)
        posts.emplace_back([&, i] {
            auto r = Post(i == 0 ? "twin" : "Tw1n", runs[i]);
            status[i] = r ? r->status : 0;
        });
    for (auto& t : posts) t.join();
    // Either thread may win, so sorting puts the 201 first. A post with no answer counts as 0 and
    // would sort ahead of it, failing the check.
    std::sort(status.begin(), status.end());
    EXPECT_EQ(status[0], 201) << status[0] << " " << status[1];
    EXPECT_TRUE(status[1] == 401 || status[1] == 403) << status[0] << " " << status[1];
    EXPECT_EQ(Board()["rows"].size(), 1u);
}

TEST_F(PlayerNames, ADeviceIdIsNotANameAndOneOnAnOldRunIsNotShown) {
    const std::string device = "0123456789abcdef0123456789abcdef";
    auto r = Post(device, Text(Record(207, Taps(3, 20, "RL"))));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400) << r->body;
    // A run an older server stored under a device id.
    if (servertest::PostgresUrl()) {
        pqxx::connection c(servertest::PostgresUrl());
        pqxx::work w(c);
        // The server refuses this name over HTTP, so the row goes straight into the database.
        w.exec("INSERT INTO runs (digest, player, board, score, cause, replay, received_at) VALUES ('old', '" + device +
               "', 'any', 9, 'ground', '{}', 0)");
        // The refused post stored nothing, so the old run is the only row to copy, along with the
        // id the database gave it.
        w.exec("INSERT INTO best (board, player, score, run_id) SELECT 'any', player, score, id FROM runs");
        // Without the commit, the transaction would roll back when it goes out of scope.
        w.commit();
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ / "scores.db").c_str(), &db), SQLITE_OK);
        // The server is still running on this file, so wait up to ten seconds for a lock instead
        // of failing at once.
        sqlite3_busy_timeout(db, 10000);
        ASSERT_EQ(sqlite3_exec(db,
                               ("INSERT INTO runs (digest, player, board, score, cause, replay, received_at) VALUES "
                                "('old', '" + device + "', 'any', 9, 'ground', '{}', 0);"
                                "INSERT INTO best (board, player, score, run_id) SELECT 'any', player, score, id FROM runs;")
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    json board = Board();
    ASSERT_EQ(board["rows"].size(), 1u);
    const std::string shown = board["rows"][0]["player"];
    // Even the first six characters, "012345", must not appear in the name shown.
    EXPECT_EQ(shown.find(device.substr(0, 6)), std::string::npos) << shown;
    EXPECT_EQ(shown.rfind("player ", 0), 0u) << shown;
}

}  // namespace

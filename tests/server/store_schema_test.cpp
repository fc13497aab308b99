// The store's schema on a real database (SQLite, or PostgreSQL under HOPPER_TEST_DB): the board's
// queries are index searches however large the board grows, and a database made by an older server
// is brought up to date with every run and rank it held.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "server/store.h"
#include "tests/server/server_process.h"

namespace {

using hopper::server::Migrations;
using hopper::server::RankQuery;
using hopper::server::TopQuery;
using nlohmann::json;

// Runs statements on the test's database: its plan lines for an EXPLAIN, else nothing.
class Database {
public:
    explicit Database(const std::string& dir) : dir_(dir) {}
    bool postgres() const { return servertest::PostgresUrl() != nullptr; }

    std::vector<std::string> Exec(const std::string& sql) {
        std::vector<std::string> rows;
        if (postgres()) {
            pqxx::connection c(servertest::PostgresUrl());
            pqxx::work w(c);
            for (const auto& r : w.exec(sql))
                if (r.size() > 0) rows.push_back(r[0].c_str());
            w.commit();
            return rows;
        }
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((dir_ + "/scores.db").c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        auto collect = [](void* out, int n, char** values, char**) {
            // The plan's text is the last column of EXPLAIN QUERY PLAN.
            static_cast<std::vector<std::string>*>(out)->push_back(n > 0 && values[n - 1] ? values[n - 1] : "");
            return 0;
        };
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        return rows;
    }

private:
    std::string dir_;
};

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(StoreSchema, TheBoardsQueriesAreIndexSearchesOnEitherDatabase) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    servertest::ServerProcess server(dir.str());
    ASSERT_TRUE(server.Start()) << server.log;  // made and migrated
    server.Stop();
    Database db(dir.str());
    struct Case {
        const char* what;
        const hopper::server::StoreQuery& query;
        const char* pgTypes;
        const char* pgArgs;
        bool bounded;  // each search is bounded by more than the board (a count, not a LIMIT, ends it)
    };
    const std::vector<Case> cases = {
        {"a rank", RankQuery(), "text, bigint, bigint", "'any', 20, 100", true},
        {"the top rows", TopQuery(), "text, bigint", "'any', 10", false},
    };
    for (const Case& c : cases) {
        if (db.postgres()) {
            // A planner with an empty table prefers reading it whole; told that reading whole is the
            // last resort, it shows whether the query can use an index at all.
            const std::string plan = Joined(db.Exec("SET enable_seqscan = off; PREPARE q(" + std::string(c.pgTypes) +
                                                    ") AS " + c.query.postgres + "; EXPLAIN EXECUTE q(" + c.pgArgs + ")"));
            EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << c.what << ":\n" << plan;
            EXPECT_NE(plan.find("Index"), std::string::npos) << c.what << ":\n" << plan;
            if (c.bounded) {
                EXPECT_EQ(plan.find("Filter"), std::string::npos) << c.what << ":\n" << plan;
            }
        } else {
            // Planned as the store runs it, its parameters unbound.
            const std::string plan = Joined(db.Exec("EXPLAIN QUERY PLAN " + c.query.sqlite));
            EXPECT_NE(plan.find("SEARCH"), std::string::npos) << c.what << ":\n" << plan;
            EXPECT_EQ(plan.find("SCAN best"), std::string::npos) << c.what << ":\n" << plan;
            EXPECT_EQ(plan.find("SCAN score_counts"), std::string::npos) << c.what << ":\n" << plan;
            if (c.bounded) {
                EXPECT_EQ(plan.find("(board=?)"), std::string::npos) << c.what << ":\n" << plan;
            }
        }
    }
}

// A database an older server made (its first schema, with players on it) is migrated by a newer
// server at start: every run stays, and the ranks the counts give agree with the board.
TEST(StoreSchema, ADatabaseOfTheFirstSchemaIsMigratedWithItsRunsKept) {
    servertest::EmptyPostgres();
    testsupport::TempDir dir;
    Database db(dir.str());
    const hopper::server::Migration& first = Migrations().front();
    ASSERT_EQ(first.version, 1);
    std::string sql = std::string(db.postgres() ? first.postgres : first.sqlite) +
                      ";\nCREATE TABLE schema_migrations (version INTEGER PRIMARY KEY);"
                      "INSERT INTO schema_migrations (version) VALUES (1);";
    const std::vector<std::pair<std::string, int>> players = {{"ann", 12}, {"bob", 30}, {"cat", 12}, {"dan", 5}};
    for (size_t i = 0; i < players.size(); ++i) {
        const std::string id = std::to_string(i + 1), score = std::to_string(players[i].second);
        sql += "INSERT INTO runs (id, digest, player, board, score, cause, replay, received_at) VALUES (" + id +
               ", 'd" + id + "', '" + players[i].first + "', 'any', " + score + ", 'ground', '{}', 0);";
        sql += "INSERT INTO best (board, player, score, run_id) VALUES ('any', '" + players[i].first + "', " + score +
               ", " + id + ");";
    }
    if (!db.postgres()) std::filesystem::create_directories(dir.str());
    db.Exec(sql);

    servertest::ServerProcess server(dir.str());
    ASSERT_TRUE(server.Start()) << server.log;
    auto c = server.Client();
    // bob 30; ann 12 (run 1); cat 12 (run 3, later); dan 5.
    const std::vector<std::pair<std::string, int>> ranks = {{"bob", 1}, {"ann", 2}, {"cat", 3}, {"dan", 4}};
    for (const auto& [player, rank] : ranks) {
        auto r = c.Get(("/v1/leaderboard?limit=10&player=" + player).c_str());
        ASSERT_TRUE(r && r->status == 200) << (r ? r->body : "no answer");
        json body = json::parse(r->body);
        ASSERT_EQ(body["rows"].size(), 4u);
        EXPECT_EQ(body["rows"][rank - 1]["player"], player);
        EXPECT_EQ(body["player"]["rank"], rank) << player;
    }
}

}  // namespace

// The score store's board queries at a million players (SQLite; PostgreSQL too when HOPPER_BENCH_DB
// names one): a player's rank wherever they stand, the top rows, and, for the figure before, the
// rank as a count over every player above.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pqxx/pqxx>

#include "server/store.h"

namespace {

using hopper::server::Store;

constexpr long kPlayers = 1000000;

// Players p1..pN on board "any", with scores from 0 to 399, most of them low, as boards are.
const char* kFill =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 1000000) "
    "INSERT INTO best (board, player, score, run_id) "
    "SELECT 'any', 'p' || x, (x % 1000) * (x % 1000) / 2500, x FROM n";
// The same rows as the SQLite fill, with integer division in both, so ranks can be compared
// between the two databases. For example, x = 900 scores 810000 / 2500 = 324, and a remainder
// below 50 scores 0.
const char* kFillPostgres =
    "INSERT INTO best (board, player, score, run_id) "
    "SELECT 'any', 'p' || x, (x % 1000) * (x % 1000) / 2500, x FROM generate_series(1, 1000000) AS x";

// One filled board for the rank and top-ten benchmarks. An empty store means the set-up stopped
// early and error says why, so callers test store before using it. Only the SQLite board sets dir.
struct Board {
    std::unique_ptr<Store> store;
    std::string error;
    std::filesystem::path dir;
};

// The static is built on the first call and shared by every later one, so the million rows go in
// once. Callers ask for it before their timed loop, which keeps the fill out of the figures.
Board& Sqlite() {
    static Board b = [] {
        Board out;
        out.dir = std::filesystem::temp_directory_path() / ("hopper-rank-bench-" + std::to_string(getpid()));
        std::filesystem::remove_all(out.dir);
        auto s = hopper::server::OpenSqliteStore(out.dir.string());
        if (!s.ok()) {
            out.error = s.error();
            return out;
        }
        out.store = std::move(s).value();
        // Migrate comes before the fill, because the raw INSERT below needs the best table to
        // exist.
        if (auto m = out.store->Migrate(); !m.ok()) {
            out.error = m.error();
            return out;
        }
        sqlite3* db = nullptr;
        // A second, raw connection to the store's own file, used just for the bulk insert.
        sqlite3_open((out.dir / "scores.db").c_str(), &db);
        char* e = nullptr;
        // One transaction spares a commit per row, and ANALYZE then gives the query planner
        // statistics on the full table.
        if (sqlite3_exec(db, (std::string("BEGIN; ") + kFill + "; COMMIT; ANALYZE;").c_str(), nullptr, nullptr, &e) !=
            SQLITE_OK)
            out.error = e ? e : "fill";
        sqlite3_free(e);
        sqlite3_close(db);
        std::atexit([] { std::filesystem::remove_all(Sqlite().dir); });
        return out;
    }();
    return b;
}

// Builds its board once, like Sqlite(), but in the database HOPPER_BENCH_DB names. Everything in
// that database's public schema is dropped first, so it must be one that can be thrown away.
Board& Postgres() {
    static Board b = [] {
        Board out;
        const char* url = std::getenv("HOPPER_BENCH_DB");
        if (!url || !*url) {
            out.error = "HOPPER_BENCH_DB is not set";
            return out;
        }
        try {
            pqxx::connection c(url);
            pqxx::work w(c);
            w.exec("DROP SCHEMA public CASCADE; CREATE SCHEMA public;");
            w.commit();
        } catch (const std::exception& e) {
            {
            out.error = e.what();
            return out;
        }
        }
        auto s = hopper::server::OpenPostgresStore(url);
        if (!s.ok()) {
            out.error = s.error();
            return out;
        }
        out.store = std::move(s).value();
        if (auto m = out.store->Migrate(); !m.ok()) {
            out.error = m.error();
            return out;
        }
        pqxx::connection c(url);
        pqxx::work w(c);
        w.exec(kFillPostgres);
        // The commit keeps the rows, since a pqxx::work destroyed without one rolls back. It also
        // has to come before VACUUM, which PostgreSQL refuses inside a transaction block.
        w.commit();
        // The fill rewrote each count a thousand times: the dead versions go, as autovacuum would see to.
        pqxx::nontransaction(c).exec("VACUUM ANALYZE");
        return out;
    }();
    return b;
}

// The player standing at about `percent` of the way down the board.
std::string PlayerAt(long percent) {
    // Scores fall with (x % 1000), so x = 999 is near the top and x = 1000 at the bottom.
    const long x = percent == 0 ? 999 : percent >= 100 ? 1000 : 1000 - percent * 10;
    // For 10 percent this is p900 with score 324. Remainders 902 to 999 score higher, which is
    // 98,000 players, and nobody tied at 324 has a lower run_id, so the counting queries below
    // give rank 98,001. The two ends need their own cases: the formula would turn 0 into p1000,
    // near the bottom, and 100 into p0, which the fill never makes.
    return "p" + std::to_string(x);
}

// Times Store::Standing alone, as the board and the player's name are ready before the loop. The
// benchmark's argument is the percentage handed to PlayerAt.
void RunRank(benchmark::State& state, Board& b) {
    if (!b.store) return state.SkipWithError(b.error.c_str());
    const std::string player = PlayerAt(state.range(0));
    int rank = 0;
    for (auto _ : state) {
        auto s = b.store->Standing("any", player);
        // The call can succeed and still find nobody, so the two cases are reported apart.
        if (!s.ok() || !s.value()) return state.SkipWithError(s.ok() ? "no such player" : s.error().c_str());
        rank = s.value()->rank;
    }
    // Shown so that it can be compared with the counting benchmarks' rank for the same argument.
    state.counters["rank"] = rank;
}

void BM_RankAtAMillion_Sqlite(benchmark::State& state) { RunRank(state, Sqlite()); }
BENCHMARK(BM_RankAtAMillion_Sqlite)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_RankAtAMillion_Postgres(benchmark::State& state) { RunRank(state, Postgres()); }
BENCHMARK(BM_RankAtAMillion_Postgres)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

// Before: the rank counted over the board with the score's two conditions in one OR.
void BM_RankAtAMillion_SqliteCountingEveryoneAbove(benchmark::State& state) {
    Board& b = Sqlite();
    if (!b.store) return state.SkipWithError(b.error.c_str());
    sqlite3* db = nullptr;
    sqlite3_open((b.dir / "scores.db").c_str(), &db);
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* count = nullptr;
    // Both statements are prepared once, so the loop pays for binding and running them but not for
    // parsing.
    sqlite3_prepare_v2(db, "SELECT score, run_id FROM best WHERE board = 'any' AND player = ?", -1, &find, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT COUNT(*) FROM best WHERE board = ? AND (score > ? OR (score = ? AND run_id < ?))",
                       -1, &count, nullptr);
    const std::string player = PlayerAt(state.range(0));
    long long rank = 0;
    for (auto _ : state) {
        sqlite3_bind_text(find, 1, player.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(find);
        // The columns are read before the reset, after which the row is no longer available.
        const long long score = sqlite3_column_int64(find, 0), run = sqlite3_column_int64(find, 1);
        sqlite3_reset(find);
        sqlite3_bind_text(count, 1, "any", -1, SQLITE_STATIC);
        sqlite3_bind_int64(count, 2, score);
        // The score is bound twice because each plain ? is a parameter of its own; the PostgreSQL
        // query reuses $2 instead.
        sqlite3_bind_int64(count, 3, score);
        sqlite3_bind_int64(count, 4, run);
        sqlite3_step(count);
        // The count covers those strictly ahead, with ties going to the lower run_id, so the
        // leader counts 0 and ranks 1.
        rank = sqlite3_column_int64(count, 0) + 1;
        sqlite3_reset(count);
    }
    // Statements are finalized first, since sqlite3_close refuses a connection that still has
    // some.
    sqlite3_finalize(find);
    sqlite3_finalize(count);
    sqlite3_close(db);
    state.counters["rank"] = static_cast<double>(rank);
}
BENCHMARK(BM_RankAtAMillion_SqliteCountingEveryoneAbove)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_RankAtAMillion_PostgresCountingEveryoneAbove(benchmark::State& state) {
    Board& b = Postgres();
    if (!b.store) return state.SkipWithError(b.error.c_str());
    // The variable is known to be set here: Postgres() leaves the store empty without it.
    pqxx::connection c(std::getenv("HOPPER_BENCH_DB"));
    const std::string player = PlayerAt(state.range(0));
    long long rank = 0;
    for (auto _ : state) {
        // A new transaction for each pass, so its opening and closing are part of the time
        // measured.
        pqxx::read_transaction w(c);
        pqxx::result q = w.exec_params("SELECT score, run_id FROM best WHERE board = 'any' AND player = $1", player);
        pqxx::result n = w.exec_params(
            "SELECT COUNT(*) FROM best WHERE board = $1 AND (score > $2 OR (score = $2 AND run_id < $3))", "any",
            q[0][0].as<long long>(), q[0][1].as<long long>());
        rank = n[0][0].as<long long>() + 1;
    }
    state.counters["rank"] = static_cast<double>(rank);
}
BENCHMARK(BM_RankAtAMillion_PostgresCountingEveryoneAbove)->Arg(0)->Arg(10)->Arg(50)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_TopTenAtAMillion_Sqlite(benchmark::State& state) {
    Board& b = Sqlite();
    if (!b.store) return state.SkipWithError(b.error.c_str());
    for (auto _ : state) {
        auto top = b.store->Top("any", 10);
        if (!top.ok()) return state.SkipWithError(top.error().c_str());
        benchmark::DoNotOptimize(top.value().size());
    }
}
BENCHMARK(BM_TopTenAtAMillion_Sqlite)->Unit(benchmark::kMicrosecond);

// Runs stored a second by 16 posting threads at once, each a new run under a new name, synced as
// the server syncs them: one transaction each (range 1), or batched by the store's writer (256).
void BM_StoreRuns_Sqlite(benchmark::State& state) {
    static std::unique_ptr<Store> store;
    static std::filesystem::path dir;
    // Thread 0 alone prepares the shared store. The library holds all threads at the start of the
    // loop until each has arrived, so the others find it ready.
    if (state.thread_index() == 0) {
        dir = std::filesystem::temp_directory_path() /
              ("hopper-add-bench-" + std::to_string(getpid()) + "-" + std::to_string(state.range(0)));
        std::filesystem::remove_all(dir);
        // Registered once, however often the function runs. The store is closed before its
        // directories are removed.
        static bool cleaned = (std::atexit([] {
                                   store.reset();
                                   for (const auto& d : std::filesystem::directory_iterator(
                                            std::filesystem::temp_directory_path()))
                                       if (d.path().filename().string().rfind(
                                               "hopper-add-bench-" + std::to_string(getpid()) + "-", 0) == 0)
                                           std::filesystem::remove_all(d.path());
                               }),
                               true);
        (void)cleaned;
        auto s = hopper::server::OpenSqliteStore(dir.string(), static_cast<size_t>(state.range(0)));
        store = s.ok() ? std::move(s).value() : nullptr;
        if (store) (void)store->Migrate();
    }
    // Shared by the threads and never reset, so no digest or player name repeats within the
    // process.
    static std::atomic<long> next{0};
    const std::string replay(600, 'r');  // about a short run's replay
    long stored = 0;
    for (auto _ : state) {
        if (!store) {
            state.SkipWithError("no store");
            break;
        }
        const long n = next++;
        hopper::server::RunRecord run;
        run.digest = "d" + std::to_string(n);
        run.player = "p" + std::to_string(n);
        run.nameKey = run.player;
        run.tokenHash = "h";
        run.board = "any";
        run.score = n % 300;
        run.cause = "ground";
        run.replay = replay;
        // Failed adds are left out of the rate.
        if (store->Add(run).ok()) ++stored;
    }
    state.SetItemsProcessed(stored);
    // Counters are summed over threads, so setting this in all 16 would show a batch of 256 as
    // 4096.
    if (state.thread_index() == 0) {
        state.counters["batch"] = static_cast<double>(state.range(0));
    }
}
// Real time is used because threads waiting on the store use little CPU time, which would inflate
// the rate.
BENCHMARK(BM_StoreRuns_Sqlite)->Arg(1)->Arg(256)->Threads(16)->UseRealTime()->MinTime(3.0);

}  // namespace

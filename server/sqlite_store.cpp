// The default store: one SQLite file in WAL mode, so leaderboard reads never wait for a run being
// written. Every commit is synced before the run is acknowledged.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/atomic_file.h"
#include "server/player_names.h"
#include "server/store.h"

namespace hopper::server {
namespace {

using engine::Error;
using engine::Result;
using engine::Status;

long long NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// One connection and the statements it has prepared, kept for its life: a statement is prepared
// once per connection, not on every call (preparing cost as much as running the board's queries).
struct Conn {
    sqlite3* db = nullptr;
    // The key is the pointer, not the text, so a query string must outlive the connection and keep
    // its address; literals do, and so do the strings inside the static TopQuery() and
    // RankQuery().
    std::unordered_map<const char*, sqlite3_stmt*> statements;  // by the text's address (static texts)
    ~Conn() {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [sql, st] : statements) sqlite3_finalize(st);
        sqlite3_close(db);
    }
};

// A prepared statement of a connection, reset for its next use when it goes out of scope.
class Statement {
public:
    // Two live Statements with the same text on one connection would share one sqlite3_stmt and
    // disturb each other's rows, so let one go out of scope before making the next.
    Statement(Conn& c, const char* sql) {
        if (auto it = c.statements.find(sql); it != c.statements.end()) {
            st_ = it->second;
        } else if (sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st_, nullptr) == SQLITE_OK) {
            c.statements.emplace(sql, st_);
        } else {
            // A failed prepare is not cached, so a later call tries again, for example once
            // Migrate has made the missing table. Callers must test ok() before Bind or Step.
            st_ = nullptr;
        }
    }
    ~Statement() {
        if (!st_) return;
        // The reset ends the read the statement was holding open, and clearing the bindings lets
        // go of the copied texts. A Statement is declared after its Lease and so is destroyed
        // before it, while the connection still belongs to this call.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return st_ != nullptr; }
    Statement& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so v need not live until Step. Parameters
        // count from 1, while the columns read by Int and Text count from 0.
        sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, long long v) {
        sqlite3_bind_int64(st_, i, v);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int Step() { return sqlite3_step(st_); }
    long long Int(int col) { return sqlite3_column_int64(st_, col); }
    std::string Text(int col) {
        // sqlite3_column_text comes before sqlite3_column_bytes because the length must be that of
        // the text form. A NULL column reads as an empty string.
        const unsigned char* t = sqlite3_column_text(st_, col);
        return t ? std::string(reinterpret_cast<const char*>(t),
                               static_cast<size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }

private:
    sqlite3_stmt* st_ = nullptr;
};

// sqlite3_errmsg describes the latest call on the connection, so build the error before any
// rollback or close.
Error DbError(sqlite3* db, const std::string& what) {
    return Error{"database: " + what + ": " + sqlite3_errmsg(db)};
}

// Reads borrow a connection through Lease and run on the caller's thread; Add queues its run for
// the single Writer thread and waits for the answer. Open must succeed before any other call,
// since it fills the pool and starts that thread. The pool is guarded by mutex_ and the queue by
// writeMutex_.
class SqliteStore final : public Store {
public:
    // The batch limit is at least 1: with 0 the writer would take no job from a waiting queue and
    // loop forever.
    SqliteStore(std::string path, size_t maxBatch) : path_(std::move(path)), maxBatch_(std::max<size_t>(1, maxBatch)) {}
    ~SqliteStore() override {
        {
            std::lock_guard lock(writeMutex_);
            // Set under the lock so the writer cannot miss it between testing its condition and
            // going to sleep.
            stopWriting_ = true;
        }
        writeWake_.notify_all();
        // The writer finishes the queued runs before it ends, and it needs a connection for that,
        // so the pool is torn down after the join. A store whose Open failed has no thread to
        // join.
        if (writer_.joinable()) writer_.join();
        free_.clear();
        conns_.clear();
    }

    Status Open() {
        for (int i = 0; i < kConnections; ++i) {
            sqlite3* db = nullptr;
            // SQLITE_OPEN_NOMUTEX drops SQLite's own lock on the connection; Lease takes its place
            // by giving each connection to one thread at a time.
            if (sqlite3_open_v2(path_.c_str(), &db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK) {
                Error e = DbError(db, "cannot open " + path_);
                sqlite3_close(db);
                return e;
            }
            // Writes come from several connections (the writer, Migrate, CheckWrite); one that
            // finds the database locked retries for up to ten seconds before it fails.
            sqlite3_busy_timeout(db, 10000);
            for (const char* pragma :
                 {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
                // WAL mode is stored in the file, but synchronous and foreign_keys belong to the
                // connection, so each one in the pool runs them.
                if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) {
                    Error e = DbError(db, pragma);
                    sqlite3_close(db);
                    return e;
                }
            }
            conns_.push_back(std::make_unique<Conn>());
            conns_.back()->db = db;
            free_.push_back(conns_.back().get());
        }
        // Started last, so the pool is ready for the writer and an early error return leaves no
        // thread running.
        writer_ = std::thread([this] { Writer(); });
        return {};
    }

    Status Migrate() override {
        Lease db(*this);
        if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbError(db, "schema_migrations");
        // Taking the write lock before reading the version makes a second process wait here and
        // then see the steps already done.
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbError(db, "begin");
        long long have = 0;
        {
            Statement q(db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
            if (!q.ok() || q.Step() != SQLITE_ROW) return Rollback(db, "schema version");
            have = q.Int(0);
        }
        for (const Migration& m : Migrations()) {
            if (m.version <= have) continue;
            // sqlite3_exec runs the whole script of a step; a prepared statement would stop after
            // its first command.
            if (sqlite3_exec(db, m.sqlite.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
                return Rollback(db, "migration " + std::to_string(m.version));
            Statement ins(db, "INSERT INTO schema_migrations (version) VALUES (?)");
            if (!ins.ok() || ins.Bind(1, static_cast<long long>(m.version)).Step() != SQLITE_DONE)
                return Rollback(db, "migration " + std::to_string(m.version));
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Rollback(db, "commit");
        return {};
    }

    // Runs are written by one thread, in batches: every run that arrived while the last commit was
    // syncing goes in the next transaction, so a crowd of posts costs one sync a batch instead of one
    // each (the disk's syncs a second were the ceiling). Each run is answered once its batch is durable.
    Result<StoredRun> Add(const RunRecord& run) override {
        // The job holds its own copy of the run and is shared: this thread may wake and return
        // before the writer has finished notifying, and the writer's pointer then keeps the
        // condition variable alive.
        auto job = std::make_shared<Job>(run);
        {
            std::lock_guard lock(writeMutex_);
            writes_.push_back(job);
        }
        writeWake_.notify_one();
        std::unique_lock lock(job->mutex);
        job->done.wait(lock, [&] { return job->result.has_value(); });
        return std::move(*job->result);
    }

    // One run's writes inside the writer's transaction, under a savepoint of its own: a run that
    // fails takes back only its own writes.
    static Result<StoredRun> AddOne(Conn& conn, const RunRecord& run) {
        sqlite3* db = conn.db;
        if (sqlite3_exec(db, "SAVEPOINT one_run", nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbError(db, "savepoint");
        StoredRun out;
        // Whose the name is decides first: nothing is stored under a name the post cannot show is its own.
        std::string player = run.player;
        bool free = true;
        {
            Statement q(conn, "SELECT name, token_hash FROM players WHERE name_key = ?");
            if (!q.ok()) return Undo(db, "find claim");
            // Earlier runs of the same batch are visible here, so of two first posts under one
            // name in a batch the first claims it and the second is checked against that claim.
            const int rc = q.Bind(1, run.nameKey).Step();
            if (rc == SQLITE_ROW) {
                if (!SameHash(q.Text(1), run.tokenHash)) {
                    sqlite3_exec(db, "RELEASE one_run", nullptr, nullptr, nullptr);
                    out.nameTaken = true;
                    return out;
                }
                player = q.Text(0);
                free = false;
            } else if (rc != SQLITE_DONE) {
                return Undo(db, "find claim");
            }
        }
        {
            Statement ins(conn,
                          "INSERT INTO runs (digest, player, board, score, cause, replay, received_at) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (digest) DO NOTHING");
            if (!ins.ok()) return Undo(db, "insert run");
            ins.Bind(1, run.digest).Bind(2, player).Bind(3, run.board).Bind(4, run.score);
            ins.Bind(5, run.cause).Bind(6, run.replay).Bind(7, NowSeconds());
            if (ins.Step() != SQLITE_DONE) return Undo(db, "insert run");
        }
        // Zero changed rows means the digest was already stored. Read the count before any other
        // write on this connection, which would replace it.
        if (sqlite3_changes(db) == 0) {
            Statement q(conn, "SELECT id, player, score, board FROM runs WHERE digest = ?");
            if (!q.ok() || q.Bind(1, run.digest).Step() != SQLITE_ROW) return Undo(db, "find run");
            out.id = q.Int(0);
            out.duplicate = true;
            out.player = q.Text(1);
            out.score = q.Int(2);
            out.board = q.Text(3);
        } else {
            // Must be read before the inserts into players and best, which would move the last
            // rowid on.
            out.id = sqlite3_last_insert_rowid(db);
            out.player = player;
            out.score = run.score;
            out.board = run.board;
            if (free) {
                // No ON CONFLICT is needed: the batch has held the write lock since BEGIN
                // IMMEDIATE, so nobody can claim the name after the lookup above.
                Statement claim(conn,
                                "INSERT INTO players (name_key, name, token_hash, claimed_at) VALUES (?, ?, ?, ?)");
                if (!claim.ok()) return Undo(db, "claim name");
                claim.Bind(1, run.nameKey).Bind(2, player).Bind(3, run.tokenHash).Bind(4, NowSeconds());
                if (claim.Step() != SQLITE_DONE) return Undo(db, "claim name");
                out.claimed = true;
            }
            // A player keeps one row a board. If it holds 300, a run of 250 or 300 leaves it
            // alone, and one of 320 takes over score and run_id together.
            Statement best(conn,
                           "INSERT INTO best (board, player, score, run_id) VALUES (?, ?, ?, ?) "
                           "ON CONFLICT (board, player) DO UPDATE SET score = excluded.score, "
                           "run_id = excluded.run_id WHERE excluded.score > best.score");
            if (!best.ok()) return Undo(db, "best score");
            best.Bind(1, run.board).Bind(2, player).Bind(3, run.score).Bind(4, out.id);
            if (best.Step() != SQLITE_DONE) return Undo(db, "best score");
        }
        // Releasing only merges the run into the batch's transaction; it is durable after the
        // writer's COMMIT.
        if (sqlite3_exec(db, "RELEASE one_run", nullptr, nullptr, nullptr) != SQLITE_OK) return Undo(db, "release");
        return out;
    }

    static Error Undo(sqlite3* db, const std::string& what) {
        Error e = DbError(db, what);
        // ROLLBACK TO undoes the writes but leaves the savepoint open, so RELEASE must follow to
        // remove it.
        sqlite3_exec(db, "ROLLBACK TO one_run", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "RELEASE one_run", nullptr, nullptr, nullptr);
        return e;
    }

    Result<std::optional<PlayerClaim>> FindClaim(const std::string& nameKey) override {
        Lease db(*this);
        Statement q(db, "SELECT name, token_hash FROM players WHERE name_key = ?");
        if (!q.ok()) return DbError(db, "find claim");
        const int rc = q.Bind(1, nameKey).Step();
        if (rc == SQLITE_DONE) return std::optional<PlayerClaim>{};
        if (rc != SQLITE_ROW) return DbError(db, "find claim");
        return std::optional<PlayerClaim>{PlayerClaim{q.Text(0), q.Text(1)}};
    }

    Result<std::vector<BoardRow>> Top(const std::string& board, int limit) override {
        Lease db(*this);
        Statement q(db, TopQuery().sqlite.c_str());
        if (!q.ok()) return DbError(db, "leaderboard");
        q.Bind(1, board).Bind(2, static_cast<long long>(limit));
        std::vector<BoardRow> rows;
        int rc;
        while ((rc = q.Step()) == SQLITE_ROW)
            rows.push_back({static_cast<int>(rows.size()) + 1, q.Text(0), q.Int(1), q.Int(2)});
        // The loop ends on any code but a row; anything except SQLITE_DONE is a failure, so a
        // partly read board is not returned as whole.
        if (rc != SQLITE_DONE) return DbError(db, "leaderboard");
        return rows;
    }

    Result<std::optional<PlayerStanding>> Standing(const std::string& board,
                                                   const std::string& player) override {
        Lease db(*this);
        Statement q(db, "SELECT score, run_id FROM best WHERE board = ? AND player = ?");
        if (!q.ok()) return DbError(db, "standing");
        int rc = q.Bind(1, board).Bind(2, player).Step();
        if (rc == SQLITE_DONE) return std::optional<PlayerStanding>{};
        if (rc != SQLITE_ROW) return DbError(db, "standing");
        long long score = q.Int(0), runId = q.Int(1);
        // q is still on its row, which keeps its read transaction open, so the rank is counted on
        // the same snapshot the score came from.
        Statement c(db, RankQuery().sqlite.c_str());
        if (!c.ok()) return DbError(db, "rank");
        c.Bind(1, board).Bind(2, score).Bind(3, runId);
        if (c.Step() != SQLITE_ROW) return DbError(db, "rank");
        // With 10 players on higher scores and 1 tied on an earlier run, the count is 11 and the
        // rank 12.
        return std::optional<PlayerStanding>{PlayerStanding{static_cast<int>(c.Int(0)) + 1, score, runId}};
    }

    Result<std::optional<ServedRun>> FindRun(long long id) override {
        Lease db(*this);
        Statement q(db, "SELECT player, board, score, cause, replay FROM runs WHERE id = ?");
        if (!q.ok()) return DbError(db, "run");
        int rc = q.Bind(1, id).Step();
        if (rc == SQLITE_DONE) return std::optional<ServedRun>{};
        if (rc != SQLITE_ROW) return DbError(db, "run");
        return std::optional<ServedRun>{ServedRun{id, q.Text(0), q.Text(1), q.Int(2), q.Text(3), q.Text(4)}};
    }

    Status Ping() override {
        Lease db(*this);
        Statement q(db, "SELECT COUNT(*) FROM schema_migrations");
        if (!q.ok() || q.Step() != SQLITE_ROW) return DbError(db, "ping");
        return {};
    }

    Status CheckWrite() override {
        // Writes on a borrowed connection, not through the queue, so it may have to wait for a
        // batch to commit.
        Lease db(*this);
        if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return DbError(db, "begin");
        {
            Statement q(db,
                        "INSERT INTO health (id, checked_at) VALUES (1, ?) "
                        "ON CONFLICT (id) DO UPDATE SET checked_at = excluded.checked_at");
            if (!q.ok() || q.Bind(1, NowSeconds()).Step() != SQLITE_DONE) return Rollback(db, "write check");
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return Rollback(db, "commit");
        return {};
    }

    std::string Kind() const override { return "sqlite"; }

private:
    // Readers never wait for one another in WAL mode: enough connections that request threads do
    // not queue for one.
    static constexpr int kConnections = 32;

    struct Job {
        explicit Job(RunRecord r) : run(std::move(r)) {}
        RunRecord run;
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Result<StoredRun>> result;
    };

    void Answer(Job& job, Result<StoredRun> result) {
        {
            std::lock_guard lock(job.mutex);
            job.result = std::move(result);
        }
        job.done.notify_one();
    }

    void Writer() {
        for (;;) {
            std::vector<std::shared_ptr<Job>> batch;
            {
                std::unique_lock lock(writeMutex_);
                writeWake_.wait(lock, [&] { return stopWriting_ || !writes_.empty(); });
                // Only an empty queue ends the thread, so runs queued before a stop are still
                // written and their callers answered.
                if (writes_.empty()) return;
                while (!writes_.empty() && batch.size() < maxBatch_) {
                    batch.push_back(std::move(writes_.front()));
                    writes_.pop_front();
                }
            }
            // The queue lock is already released, so posts keep queuing while this batch is
            // written and synced.
            Lease db(*this);
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
                Error e = DbError(db, "begin");
                for (auto& job : batch) Answer(*job, e);
                continue;
            }
            std::vector<Result<StoredRun>> results;
            results.reserve(batch.size());
            // Results are held back until the commit, since before it a run counted as stored
            // could still be lost. A run that failed in AddOne keeps its own error while the rest
            // commit.
            for (auto& job : batch) results.push_back(AddOne(db.conn(), job->run));
            if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
                // Nothing of the batch is durable: every run in it is told so, and sent again.
                Error e = Rollback(db, "commit");
                for (auto& job : batch) Answer(*job, e);
                continue;
            }
            for (size_t i = 0; i < batch.size(); ++i) Answer(*batch[i], std::move(results[i]));
        }
    }

    // A connection borrowed for one call.
    class Lease {
    public:
        explicit Lease(SqliteStore& s) : s_(s) {
            std::unique_lock lock(s_.mutex_);
            s_.freed_.wait(lock, [&] { return !s_.free_.empty(); });
            c_ = s_.free_.back();
            s_.free_.pop_back();
        }
        ~Lease() {
            // A call that failed half-way leaves no transaction open for the next borrower.
            if (!sqlite3_get_autocommit(c_->db)) sqlite3_exec(c_->db, "ROLLBACK", nullptr, nullptr, nullptr);
            {
                std::lock_guard lock(s_.mutex_);
                s_.free_.push_back(c_);
            }
            s_.freed_.notify_one();
        }
        operator sqlite3*() const { return c_->db; }
        operator Conn&() const { return *c_; }
        Conn& conn() const { return *c_; }

    private:
        SqliteStore& s_;
        Conn* c_;
    };

    static Error Rollback(sqlite3* db, const std::string& what) {
        Error e = DbError(db, what);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return e;
    }

    std::string path_;
    size_t maxBatch_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Conn>> conns_;
    // Connections not on loan, guarded by mutex_; conns_ owns them all and does not change between
    // Open and the destructor.
    std::vector<Conn*> free_;

    std::mutex writeMutex_;
    std::condition_variable writeWake_;
    // Guarded by writeMutex_, as is stopWriting_; runs leave in the order they came.
    std::deque<std::shared_ptr<Job>> writes_;
    bool stopWriting_ = false;
    std::thread writer_;
};

}  // namespace

Result<std::unique_ptr<Store>> OpenSqliteStore(const std::string& dir, size_t maxBatch) {
    // SQLite counts every allocation under one process-wide lock unless told not to: with dozens of
    // request threads that lock was a queue of its own. Only possible before SQLite starts.
    static const bool quiet = [] {
        // A static initializer runs once, even with several threads opening stores, and here it
        // comes before Open makes its first connection.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)quiet;
    // SQLite creates a missing database file but not a missing directory.
    if (Status s = platform::EnsureDirectory(dir); !s.ok()) return Error{s.error()};
    auto store = std::make_unique<SqliteStore>(dir + "/scores.db", maxBatch);
    if (Status s = store->Open(); !s.ok()) return Error{s.error()};
    return std::unique_ptr<Store>(std::move(store));
}

}  // namespace hopper::server

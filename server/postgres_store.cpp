// The store for operators who outgrow one machine: several stateless servers over one PostgreSQL
// database. A lost connection (the database restarted) is replaced on the next call.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pqxx/pqxx>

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

// Each database call hands Run a lambda with its work, to be done on a pooled connection. Run may
// call that lambda twice, so the lambdas that fill a result clear it first, and a return or
// exception before commit() rolls the transaction back when its pqxx object is destroyed. Up to
// eight calls work at once; further ones wait in Borrow.
class PostgresStore final : public Store {
public:
    explicit PostgresStore(std::string url) : url_(std::move(url)) {}

    Status Migrate() override {
        return Run("migrate", [](pqxx::connection& c) {
            // All pending steps and their version rows share this transaction: a step that fails
            // leaves the schema as it was.
            pqxx::work w(c);
            // Two servers starting together take turns here.
            w.exec("SELECT pg_advisory_xact_lock(7215190001)");
            w.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
            // An empty table gives 0, so a new database runs every step; one at version 2 skips 1
            // and 2 and runs 3 and 4.
            long long have =
                w.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations")[0][0].as<long long>();
            for (const Migration& m : Migrations()) {
                if (m.version <= have) continue;
                // Steps can hold several statements separated by semicolons, which exec accepts
                // without parameters and exec_params does not.
                w.exec(m.postgres);
                w.exec_params("INSERT INTO schema_migrations (version) VALUES ($1)", m.version);
            }
            // The commit also gives up the advisory lock, so a waiting server then reads the new
            // version and skips these steps.
            w.commit();
        });
    }

    Result<StoredRun> Add(const RunRecord& run) override {
        StoredRun out;
        Status s = Run("store run", [&](pqxx::connection& c) {
            out = StoredRun{};
            pqxx::work w(c);
            // Whose the name is decides first; the row stays locked until the run is stored.
            std::string player = run.player;
            bool free = true;
            // FOR UPDATE can lock just a row that exists. A name nobody has claimed gives no row
            // and no lock, which is why the claim below must be ready to lose.
            pqxx::result owner =
                w.exec_params("SELECT name, token_hash FROM players WHERE name_key = $1 FOR UPDATE", run.nameKey);
            if (!owner.empty()) {
                if (!SameHash(owner[0][1].as<std::string>(), run.tokenHash)) {
                    out.nameTaken = true;
                    return;  // nothing committed
                }
                // The run goes under the name as first claimed, so a post by the owner as "AL1CE"
                // counts for the row of "alice" rather than starting a second one in best.
                player = owner[0][0].as<std::string>();
                free = false;
            }
            pqxx::result ins = w.exec_params(
                "INSERT INTO runs (digest, player, board, score, cause, replay, received_at) "
                "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (digest) DO NOTHING RETURNING id",
                run.digest, player, run.board, run.score, run.cause, run.replay, NowSeconds());
            // No returned id means the digest was already stored. The answer then comes from the
            // stored row, not from the request, and neither players nor best is touched.
            if (ins.empty()) {
                pqxx::result q =
                    w.exec_params("SELECT id, player, score, board FROM runs WHERE digest = $1", run.digest);
                if (q.empty()) throw std::runtime_error("the stored run vanished");
                out.id = q[0][0].as<long long>();
                out.duplicate = true;
                out.player = q[0][1].as<std::string>();
                out.score = q[0][2].as<long long>();
                out.board = q[0][3].as<std::string>();
                w.commit();
                return;
            }
            out.id = ins[0][0].as<long long>();
            out.player = player;
            out.score = run.score;
            out.board = run.board;
            if (free) {
                // Two first posts under one name at once: the other server's claim may have won.
                pqxx::result claim = w.exec_params(
                    "INSERT INTO players (name_key, name, token_hash, claimed_at) VALUES ($1, $2, $3, $4) "
                    "ON CONFLICT (name_key) DO NOTHING RETURNING name_key",
                    run.nameKey, player, run.tokenHash, NowSeconds());
                if (claim.empty()) {
                    // By now out holds the new run's id and score, which the rollback makes void.
                    out = StoredRun{};
                    out.nameTaken = true;
                    return;  // the run is not stored either
                }
                out.claimed = true;
            }
            // Strictly greater, so a tie keeps the earlier run: with 500 from run 7 stored, 500
            // from run 12 changes nothing and 501 replaces both score and run_id.
            w.exec_params(
                "INSERT INTO best (board, player, score, run_id) VALUES ($1, $2, $3, $4) "
                "ON CONFLICT (board, player) DO UPDATE SET score = excluded.score, run_id = "
                "excluded.run_id "
                "WHERE excluded.score > best.score",
                run.board, player, run.score, out.id);
            w.commit();
        });
        if (!s.ok()) return Error{s.error()};
        return out;
    }

    Result<std::optional<PlayerClaim>> FindClaim(const std::string& nameKey) override {
        std::optional<PlayerClaim> out;
        Status s = Run("find claim", [&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            out.reset();
            pqxx::result q = w.exec_params("SELECT name, token_hash FROM players WHERE name_key = $1", nameKey);
            if (!q.empty()) out = PlayerClaim{q[0][0].as<std::string>(), q[0][1].as<std::string>()};
        });
        if (!s.ok()) return Error{s.error()};
        return out;
    }

    Result<std::vector<BoardRow>> Top(const std::string& board, int limit) override {
        std::vector<BoardRow> rows;
        Status s = Run("leaderboard", [&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            rows.clear();
            // The query returns rows best first, so the rank is the number of rows already
            // collected plus one; tied scores still get different ranks.
            for (const auto& r : w.exec_params(TopQuery().postgres, board, limit))
                rows.push_back({static_cast<int>(rows.size()) + 1, r[0].as<std::string>(), r[1].as<long long>(),
                                r[2].as<long long>()});
        });
        if (!s.ok()) return Error{s.error()};
        return rows;
    }

    Result<std::optional<PlayerStanding>> Standing(const std::string& board,
                                                   const std::string& player) override {
        std::optional<PlayerStanding> out;
        Status s = Run("standing", [&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            out.reset();
            pqxx::result q = w.exec_params("SELECT score, run_id FROM best WHERE board = $1 AND player = $2",
                                           board, player);
            if (q.empty()) return;
            long long score = q[0][0].as<long long>(), runId = q[0][1].as<long long>();
            // Counts the players ahead: those with a higher score plus those tied on an earlier
            // run. With 3 above and 2 earlier ties the count is 5 and the rank 6.
            pqxx::result n = w.exec_params(RankQuery().postgres, board, score, runId);
            out = PlayerStanding{static_cast<int>(n[0][0].as<long long>()) + 1, score, runId};
        });
        if (!s.ok()) return Error{s.error()};
        return out;
    }

    Result<std::optional<ServedRun>> FindRun(long long id) override {
        std::optional<ServedRun> out;
        Status s = Run("run", [&](pqxx::connection& c) {
            pqxx::read_transaction w(c);
            out.reset();
            pqxx::result q =
                w.exec_params("SELECT player, board, score, cause, replay FROM runs WHERE id = $1", id);
            if (q.empty()) return;
            out = ServedRun{id,
                            q[0][0].as<std::string>(),
                            q[0][1].as<std::string>(),
                            q[0][2].as<long long>(),
                            q[0][3].as<std::string>(),
                            q[0][4].as<std::string>()};
        });
        if (!s.ok()) return Error{s.error()};
        return out;
    }

    Status Ping() override {
        return Run("ping", [](pqxx::connection& c) {
            // One read needs no transaction around it. It fails on a database where Migrate has
            // not yet made the table.
            pqxx::nontransaction w(c);
            w.exec("SELECT COUNT(*) FROM schema_migrations");
        });
    }

    Status CheckWrite() override {
        return Run("write check", [](pqxx::connection& c) {
            pqxx::work w(c);
            // The row with id 1 is overwritten each time, so the table stays at one row; the
            // commit is part of the check.
            w.exec_params(
                "INSERT INTO health (id, checked_at) VALUES (1, $1) "
                "ON CONFLICT (id) DO UPDATE SET checked_at = excluded.checked_at",
                NowSeconds());
            w.commit();
        });
    }

    std::string Kind() const override { return "postgresql"; }

private:
    static constexpr size_t kConnections = 8;

    // Runs one unit of work on a pooled connection. A broken connection is dropped and the work
    // tried once more on a fresh one (the database may have restarted since the last call).
    template <class F>
    Status Run(const char* what, F&& work) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::unique_ptr<pqxx::connection> c = Borrow();
            try {
                // Connecting happens here, outside the pool's lock and inside the try, so a failed
                // connect frees its slot and is retried like a lost connection.
                if (!c) c = std::make_unique<pqxx::connection>(url_);
                work(*c);
                Return(std::move(c));
                return {};
            } catch (const pqxx::broken_connection& e) {
                Return(nullptr);
                if (attempt == 1)
                    return Error{std::string("database: ") + what + ": unreachable: " + OneLine(e.what())};
            } catch (const std::exception& e) {
                // A failed statement on a live connection is an answer; a dead connection is worth a retry.
                bool open = c && c->is_open();
                Return(open ? std::move(c) : nullptr);
                if (open || attempt == 1)
                    return Error{std::string("database: ") + what + ": " + OneLine(e.what())};
            }
        }
        return Error{std::string("database: ") + what + ": unreachable"};
    }

    // PostgreSQL messages may span several lines and end in a newline; this fits them on one.
    static std::string OneLine(std::string t) {
        for (char& ch : t)
            if (ch == '\n') ch = ' ';
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    }

    std::unique_ptr<pqxx::connection> Borrow() {
        std::unique_lock lock(mutex_);
        // lent_ counts slots, including those whose connection is still being made, so the pool
        // and its borrowers together never hold more than eight.
        freed_.wait(lock, [&] { return lent_ < kConnections; });
        ++lent_;
        // Null tells Run to connect for itself.
        if (idle_.empty()) return nullptr;
        auto c = std::move(idle_.back());
        idle_.pop_back();
        return c;
    }

    // Gives a connection back; a null one (never made, or broken) just frees its slot.
    void Return(std::unique_ptr<pqxx::connection> c) {
        {
            std::lock_guard lock(mutex_);
            if (c && c->is_open()) idle_.push_back(std::move(c));
            --lent_;
        }
        freed_.notify_one();
    }

    std::string url_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<pqxx::connection>> idle_;
    size_t lent_ = 0;
};

}  // namespace

Result<std::unique_ptr<Store>> OpenPostgresStore(const std::string& url) {
    auto store = std::make_unique<PostgresStore>(url);
    // A reachable database without tables passes, because Migrate can be called only on an opened
    // store. The test relies on the word Run puts in its message, so the two must change together.
    if (Status s = store->Ping(); !s.ok() && s.error().find("unreachable") != std::string::npos)
        return Error{s.error()};
    return std::unique_ptr<Store>(std::move(store));
}

}  // namespace hopper::server

#pragma once
// Where verified runs live. One schema for both databases: every accepted run (once, by its digest)
// and each player's best score per board, which is what the leaderboard reads. Every call is safe
// from any request thread; a database that is down answers with an error, never a crash.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/result.h"

namespace hopper::server {

struct RunRecord {
    std::string digest;  // what makes two submissions the same run
    std::string player;  // as sent; a claimed name is stored as it was first claimed
    std::string nameKey;    // the form look-alike names share (server/player_names.h)
    std::string tokenHash;  // the hash of the token the post carried, or of the one it is to get
    std::string board;  // "any", or the day's board such as "daily-2026-12-23"
    long long score = 0;
    std::string cause;
    std::string replay;  // the submitted replay text, kept for audits and re-verification
};

struct StoredRun {
    long long id = 0;
    bool duplicate = false;  // the same run was stored before (its first submission is kept)
    bool nameTaken = false;  // the name is another token's: nothing was stored
    bool claimed = false;    // this run claimed its name (with the record's token hash)
    std::string player;
    long long score = 0;
    std::string board;
};

struct BoardRow {
    int rank = 0;
    std::string player;
    long long score = 0;
    long long run = 0;  // the run that made the score: anyone may watch it (GET /v1/runs/{id})
};

struct PlayerClaim {
    std::string name;  // as first claimed
    std::string tokenHash;
};

struct PlayerStanding {
    int rank = 0;
    long long score = 0;
    long long run = 0;
};

// An accepted run as it is served back, for watching: what it scored and the replay that made it.
struct ServedRun {
    long long id = 0;
    std::string player;
    std::string board;
    long long score = 0;
    std::string cause;
    std::string replay;
};

class Store {
public:
    virtual ~Store() = default;
    // Brings the schema to the newest version; safe to run from several servers at once.
    virtual engine::Status Migrate() = 0;
    // Durable once it returns ok: an acknowledged run survives the server's death. In one
    // transaction: a name already claimed takes the run only with its token's hash (else
    // nameTaken); a new run under a free name claims it; a duplicate claims nothing.
    virtual engine::Result<StoredRun> Add(const RunRecord& run) = 0;
    // Who claimed the name of that key; nothing when it is free.
    virtual engine::Result<std::optional<PlayerClaim>> FindClaim(const std::string& nameKey) = 0;
    virtual engine::Result<std::vector<BoardRow>> Top(const std::string& board, int limit) = 0;
    // nullopt when the player has no run on that board.
    virtual engine::Result<std::optional<PlayerStanding>> Standing(const std::string& board,
                                                                   const std::string& player) = 0;
    // nullopt when no run has that id.
    virtual engine::Result<std::optional<ServedRun>> FindRun(long long id) = 0;
    virtual engine::Status Ping() = 0;
    // A small write that is committed as a run is: whether the storage takes writes now.
    virtual engine::Status CheckWrite() = 0;
    virtual std::string Kind() const = 0;  // "sqlite" or "postgresql"
};

// The default: `dir`/scores.db in WAL mode. Runs are written in batches of up to `maxBatch` a
// transaction (1: each run in a transaction of its own).
engine::Result<std::unique_ptr<Store>> OpenSqliteStore(const std::string& dir, size_t maxBatch = 256);
// `url` is a postgresql:// connection string. The connection is retried on every call once lost.
engine::Result<std::unique_ptr<Store>> OpenPostgresStore(const std::string& url);

// The schema, one step a version, shared by both databases (their few differences are spelled out).
struct Migration {
    int version;
    std::string sqlite;
    std::string postgres;
};
const std::vector<Migration>& Migrations();

// A query both stores run, in each one's spelling; the tests ask each database how it plans them.
struct StoreQuery {
    std::string sqlite;
    std::string postgres;
};
// The players above a score on a board plus those tied with it who got there first: (board,
// score, run id) -> the count; the rank is one more.
const StoreQuery& RankQuery();
// A board's best rows: (board, limit) -> player, score, run id.
const StoreQuery& TopQuery();

}  // namespace hopper::server

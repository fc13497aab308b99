#include "server/store.h"

namespace hopper::server {

const std::vector<Migration>& Migrations() {
    // Never edit a step that has shipped: add the next one. Both columns of a step mean the same.
    static const std::vector<Migration> steps = {
        {1,
         R"(CREATE TABLE runs (
              id INTEGER PRIMARY KEY AUTOINCREMENT,
              digest TEXT NOT NULL UNIQUE,
              player TEXT NOT NULL,
              board TEXT NOT NULL,
              score INTEGER NOT NULL,
              cause TEXT NOT NULL,
              replay TEXT NOT NULL,
              received_at INTEGER NOT NULL);
            CREATE TABLE best (
              board TEXT NOT NULL,
              player TEXT NOT NULL,
              score INTEGER NOT NULL,
              run_id INTEGER NOT NULL,
              PRIMARY KEY (board, player));
            CREATE INDEX best_by_score ON best (board, score DESC, run_id);)",
         R"(CREATE TABLE runs (
              id BIGSERIAL PRIMARY KEY,
              digest TEXT NOT NULL UNIQUE,
              player TEXT NOT NULL,
              board TEXT NOT NULL,
              score BIGINT NOT NULL,
              cause TEXT NOT NULL,
              replay TEXT NOT NULL,
              received_at BIGINT NOT NULL);
            CREATE TABLE best (
              board TEXT NOT NULL,
              player TEXT NOT NULL,
              score BIGINT NOT NULL,
              run_id BIGINT NOT NULL,
              PRIMARY KEY (board, player));
            CREATE INDEX best_by_score ON best (board, score DESC, run_id);)"},
        // One row the health check rewrites to learn whether the storage still takes writes.
        {2, "CREATE TABLE health (id INTEGER PRIMARY KEY, checked_at INTEGER NOT NULL);",
         "CREATE TABLE health (id INTEGER PRIMARY KEY, checked_at BIGINT NOT NULL);"},
        // How many players stand at each score of a board, kept by the database itself as `best`
        // changes: a rank is then the players above a score (a few hundred rows of sums) plus the
        // ties before the run, instead of a count over every player below the top.
        {3,
         R"(CREATE TABLE score_counts (
              board TEXT NOT NULL,
              score INTEGER NOT NULL,
              players INTEGER NOT NULL,
              PRIMARY KEY (board, score)) WITHOUT ROWID;
            INSERT INTO score_counts (board, score, players)
              SELECT board, score, COUNT(*) FROM best GROUP BY board, score;
            CREATE TRIGGER best_counted_insert AFTER INSERT ON best BEGIN
              INSERT INTO score_counts (board, score, players) VALUES (NEW.board, NEW.score, 1)
                ON CONFLICT (board, score) DO UPDATE SET players = players + 1;
            END;
            CREATE TRIGGER best_counted_update AFTER UPDATE OF board, score ON best BEGIN
              UPDATE score_counts SET players = players - 1 WHERE board = OLD.board AND score = OLD.score;
              INSERT INTO score_counts (board, score, players) VALUES (NEW.board, NEW.score, 1)
                ON CONFLICT (board, score) DO UPDATE SET players = players + 1;
            END;
            CREATE TRIGGER best_counted_delete AFTER DELETE ON best BEGIN
              UPDATE score_counts SET players = players - 1 WHERE board = OLD.board AND score = OLD.score;
            END;)",
         R"(CREATE TABLE score_counts (
              board TEXT NOT NULL,
              score BIGINT NOT NULL,
              players BIGINT NOT NULL,
              PRIMARY KEY (board, score));
            INSERT INTO score_counts (board, score, players)
              SELECT board, score, COUNT(*) FROM best GROUP BY board, score;
            CREATE FUNCTION best_counted() RETURNS trigger LANGUAGE plpgsql AS $$
            BEGIN
              IF TG_OP <> 'INSERT' THEN
                UPDATE score_counts SET players = players - 1 WHERE board = OLD.board AND score = OLD.score;
              END IF;
              IF TG_OP <> 'DELETE' THEN
                INSERT INTO score_counts (board, score, players) VALUES (NEW.board, NEW.score, 1)
                  ON CONFLICT (board, score) DO UPDATE SET players = score_counts.players + 1;
              END IF;
              RETURN NULL;
            END $$;
            CREATE TRIGGER best_counted AFTER INSERT OR DELETE OR UPDATE OF board, score ON best
              FOR EACH ROW EXECUTE FUNCTION best_counted();)"},
        // Whose each name is: keyed by the form look-alike names share, with the name as first
        // claimed (what boards show) and the SHA-256 of its token. Names on runs stored before
        // claims existed stay as they are, unclaimed until someone posts under them.
        {4,
         R"(CREATE TABLE players (
              name_key TEXT PRIMARY KEY,
              name TEXT NOT NULL,
              token_hash TEXT NOT NULL,
              claimed_at INTEGER NOT NULL);)",
         R"(CREATE TABLE players (
              name_key TEXT PRIMARY KEY,
              name TEXT NOT NULL,
              token_hash TEXT NOT NULL,
              claimed_at BIGINT NOT NULL);)"},
    };
    return steps;
}

const StoreQuery& RankQuery() {
    // Both halves are index searches: a range of score_counts' key, and the ties of one score in
    // best_by_score. The planner sees each parameter once per use, so it can bound both.
    static const StoreQuery q{
        "SELECT COALESCE((SELECT SUM(players) FROM score_counts WHERE board = ?1 AND score > ?2), 0)"
        " + (SELECT COUNT(*) FROM best WHERE board = ?1 AND score = ?2 AND run_id < ?3)",
        "SELECT COALESCE((SELECT SUM(players) FROM score_counts WHERE board = $1 AND score > $2), 0)::bigint"
        " + (SELECT COUNT(*) FROM best WHERE board = $1 AND score = $2 AND run_id < $3)"};
    return q;
}

const StoreQuery& TopQuery() {
    static const StoreQuery q{
        "SELECT player, score, run_id FROM best WHERE board = ?1 ORDER BY score DESC, run_id LIMIT ?2",
        "SELECT player, score, run_id FROM best WHERE board = $1 ORDER BY score DESC, run_id LIMIT $2"};
    return q;
}

}  // namespace hopper::server

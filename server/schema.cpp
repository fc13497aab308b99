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
    };
    return steps;
}

}  // namespace hopper::server

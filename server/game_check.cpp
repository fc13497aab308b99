// Plays a submitted run again with the game's own verification and says whether it makes what it
// claims.
#include "server/game_check.h"

#include <nlohmann/json.hpp>

#include "replay/replay.h"
#include "replay/simulation/simulation.h"

namespace hopper::server {

Verdict CheckReplay(const std::string& text) {
    Verdict v;
    auto parsed = replay::ParseReplay(text);
    if (!parsed.ok()) {
        // A replay of another version is a real replay this server cannot play, not noise.
        nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
        if (doc.is_object() && doc.value("format", "") == "hopper-replay" && doc.contains("version") &&
            doc["version"].is_number_integer() && doc["version"] != replay::kReplayVersion) {
            v.outcome = Verdict::Outcome::Rejected;
            v.reason = "unknown replay version " + doc["version"].dump();
            return v;
        }
        v.reason = parsed.error();
        return v;
    }
    const replay::Replay& r = parsed.value();
    // The run's facts decide the run, so they are what makes two submissions the same.
    v.digest = Sha256Hex(replay::WriteReplay(r));
    v.board = r.board;
    // A day's board is everyone's on that day: only its own seed is played on it.
    if (std::optional<uint64_t> daily = replay::DailySeed(r.board); daily && r.seed != *daily) {
        v.outcome = Verdict::Outcome::Rejected;
        v.reason = "seed " + std::to_string(r.seed) + " is not the seed of " + r.board;
        return v;
    }
    replay::Verdict played = replay::VerifyReplay(r);
    v.score = played.score;
    v.cause = played.cause;
    v.frames = played.frames;
    v.outcome = played.matches ? Verdict::Outcome::Verified : Verdict::Outcome::Rejected;
    v.reason = played.reason;
    return v;
}

}  // namespace hopper::server

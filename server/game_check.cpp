// Plays a submitted run again and says whether it makes what it claims.
#include "server/game_check.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "replay/simulation/simulation.h"

namespace hopper::server {
namespace {

std::string Describe(int score, const std::string& cause, int frames) {
    return "score " + std::to_string(score) + " (" + (cause.empty() ? "no death" : cause) + ", frame " +
           std::to_string(frames) + ")";
}

// The last frame a tap of the replay holds a finger down.
int LastTapFrame(const replay::Replay& r) {
    int last = 0;
    for (const replay::Tap& t : r.taps) last = std::max(last, t.frame + t.frames - 1);
    return last;
}

}  // namespace

int CheckFrameBound(const replay::Replay& r) {
    // One frame past the claim is enough to know a run that lasts longer.
    return std::min(r.frames + 1, LastTapFrame(r) + kMaxFramesAfterLastTap);
}

std::string ReplayDigest(const replay::Replay& r) {
    return Sha256Hex(replay::WriteReplay(r));
}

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
    v.digest = ReplayDigest(r);
    v.board = r.board;
    v.outcome = Verdict::Outcome::Rejected;
    // A day's board is everyone's on that day: only its own seed is played on it.
    if (std::optional<uint64_t> daily = replay::DailySeed(r.board); daily && r.seed != *daily) {
        v.reason = "seed " + std::to_string(r.seed) + " is not the seed of " + r.board;
        return v;
    }
    if (r.gameVersion != replay::kGameVersion) {
        v.reason = "recorded by game version " + r.gameVersion + "; this is " + replay::kGameVersion;
        return v;
    }
    if (r.taps.empty()) {
        v.reason = "the run has no tap: it never started";
        return v;
    }

    // What the play did that makes the run what it is, and how far it has gone.
    std::string moves;
    size_t scoringMoves = 0;  // how much of `moves` leads up to the last move that scored
    bool started = false;
    // A tap on the middle line starts a run that nothing moves or ends until its first hop: the
    // wait before the first move is what is capped, not the wait before the run began.
    bool setOff = false;
    int score = 0;
    int simulated = 0;
    std::string stopped;
    const int lastTap = LastTapFrame(r);
    replay::PlayOptions options;
    options.maxFrames = CheckFrameBound(r);
    options.events = [&](const std::string& type, int64_t frame, const nlohmann::json& fields) {
        if (type == "hop" || type == "slide" || type == "bump") {
            setOff = true;
            moves += type[0];
            moves += std::to_string(frame) + " ";
            if (fields.contains("score") && fields["score"].is_number_integer()) {
                const int now = fields["score"].get<int>();
                if (now > score) scoringMoves = moves.size();
                score = now;
            }
        } else if (type == "state" && fields.value("state", "") == "Playing") {
            started = true;
        }
    };
    options.beforeFrame = [&](int frame) { simulated = frame + 1; };
    options.stop = [&](int frame) {
        if (!setOff && frame >= kMaxFramesBeforeStart) {
            stopped = "the run had not started " + std::to_string(kMaxFramesBeforeStart / 3600) +
                      " minutes in; a run waits no longer before its first hop";
            return true;
        }
        if (!started && frame > lastTap) {
            stopped = "the run never started: no tap after frame " + std::to_string(lastTap) + " starts it";
            return true;
        }
        // A score only grows: past the claim, the claim cannot be met.
        if (score > r.score) {
            stopped = "the run has scored " + std::to_string(score) + " by frame " + std::to_string(frame + 1) +
                      ", more than the " + std::to_string(r.score) + " claimed";
            return true;
        }
        return false;
    };
    std::string error;
    const replay::RunOutcome run = replay::PlayRun(r, options, &error);
    v.simulated = simulated;
    if (!error.empty()) {
        v.outcome = Verdict::Outcome::Failed;
        v.reason = "the game cannot be set up to check runs: " + error;
        return v;
    }
    if (!run.playable) {
        v.reason = "this game has no character named " + r.character;
        return v;
    }
    if (run.record.boardWidth != r.boardWidth) {
        v.reason = "recorded on a board " + std::to_string(r.boardWidth) + " cells wide; this game's is " +
                   std::to_string(run.record.boardWidth);
        return v;
    }
    v.score = run.record.score;
    v.cause = run.over ? run.record.cause : "";
    v.frames = run.over ? run.record.frames : 0;
    if (run.over && v.score == r.score && v.cause == r.cause && v.frames == r.frames) {
        v.outcome = Verdict::Outcome::Verified;
        // Taps that changed nothing (a held finger, the middle line, a button) are not in it, nor
        // what came after the last move that scored: a tap on the frame of death only puts the end
        // off a frame, and chained such taps made one run many. The same play up to its score is
        // the same run, whoever sends it and however.
        v.identity = Sha256Hex("hopper-run 2\nseed " + std::to_string(r.seed) + "\nboard " + r.board + "\nwidth " +
                               std::to_string(r.boardWidth) + "\nmoves " + moves.substr(0, scoringMoves) +
                               "\nend " + std::to_string(v.score) + " " + v.cause + "\n");
        return v;
    }
    if (!stopped.empty()) {
        v.reason = stopped;
        return v;
    }
    v.reason = "the file claims " + Describe(r.score, r.cause, r.frames) + "; the run gives " +
               (v.cause.empty() ? "no death by frame " + std::to_string(std::min(r.frames, simulated)) + " (score " +
                                      std::to_string(v.score) + ")"
                                : Describe(v.score, v.cause, v.frames));
    return v;
}

}  // namespace hopper::server

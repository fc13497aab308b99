#pragma once
// Runs for the server to check, made by playing the game in this process: each replay claims what
// its taps really make, so the tests can post honest runs and forge them one fact at a time.
#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "replay/replay.h"
#include "replay/simulation/simulation.h"
#include "server/game_check.h"

namespace servertest {

using hopper::replay::Replay;

// Taps every `every` frames, sides from `sides` ("L"/"R") in turn, starting at frame 30.
inline std::vector<hopper::replay::Tap> Taps(int count, int every, const std::string& sides) {
    std::vector<hopper::replay::Tap> taps;
    for (int i = 0; i < count; ++i)
        taps.push_back({30 + i * every, sides[static_cast<size_t>(i) % sides.size()] == 'R'
                                            ? hopper::replay::Side::Right
                                            : hopper::replay::Side::Left});
    return taps;
}

inline Replay Claim(uint64_t seed, std::vector<hopper::replay::Tap> taps) {
    Replay r;
    r.seed = seed;
    r.character = "CHICKEN";
    r.taps = std::move(taps);
    r.frames = 60 * 60 * 10;
    r.score = 0;
    r.cause = "ground";
    return r;
}

// The honest replay of these taps: the claim takes what playing them makes.
inline Replay Record(uint64_t seed, std::vector<hopper::replay::Tap> taps) {
    Replay r = Claim(seed, std::move(taps));
    const hopper::replay::RunOutcome played = hopper::replay::PlayRun(r);
    if (played.over) {
        r.score = played.record.score;
        r.cause = played.record.cause;
        r.frames = played.record.frames;
    }
    // Taps after the run was over are not part of it (a recorder keeps none).
    while (!r.taps.empty() && r.taps.back().frame > r.frames) r.taps.pop_back();
    return r;
}

inline std::string Text(const Replay& r) {
    return hopper::replay::WriteReplay(r);
}

}  // namespace servertest

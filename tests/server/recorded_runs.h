#pragma once
// Runs for the server to check, made by playing the game in this process: each replay claims the
// score its taps really make, so the tests can post honest runs and forge them one fact at a time.
#include <cstdint>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "server/game_check.h"

namespace servertest {

struct Recorded {
    std::string replay;
    long long score = 0;
};

// Taps every `every` frames, sides from `sides` in turn, starting at frame 30.
inline std::vector<std::pair<int, char>> Taps(int count, int every, const std::string& sides) {
    std::vector<std::pair<int, char>> taps;
    for (int i = 0; i < count; ++i)
        taps.emplace_back(30 + i * every, sides[static_cast<size_t>(i) % sides.size()]);
    return taps;
}

inline std::string ReplayText(uint64_t seed, const std::vector<std::pair<int, char>>& taps, long long score) {
    nlohmann::json t = nlohmann::json::array();
    for (auto [f, side] : taps) t.push_back({f, std::string(1, side)});
    return nlohmann::json{{"version", 1}, {"seed", seed}, {"taps", t}, {"score", score}}.dump();
}

inline Recorded Record(uint64_t seed, const std::vector<std::pair<int, char>>& taps) {
    static bool ready = hopper::server::SetUpGameForChecks(std::cerr);
    if (!ready) return {};
    hopper::server::Verdict v = hopper::server::CheckReplay(ReplayText(seed, taps, -1));
    return {ReplayText(seed, taps, v.score), v.score};
}

}  // namespace servertest

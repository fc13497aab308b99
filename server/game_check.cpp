// Plays a submitted run again in the headless game. The replay text is read here, the run played
// with the game's own frame function, and the score it makes compared with the one it claims.
#include "server/game_check.h"

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/runner.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"

namespace hopper::server {
namespace {

using nlohmann::json;

constexpr int kReplayVersion = 1;
// A run longer than this (an hour of play) is not one a player made.
constexpr long long kMaxFrames = 60LL * 60 * 60;
constexpr int kWidth = 1080, kHeight = 1920;

}  // namespace

bool SetUpGameForChecks(std::ostream& err) {
    // The checker keeps nothing: its store and device id live in a folder of its own that dies with it.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("hopper-check-" + std::to_string(getpid()))).string();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!app::SetUpGame(dir, err)) return false;
    // The game's own chatter (sign-in, ads) is not the server's to log.
    engine::Debug::SetSink([](engine::LogLevel, const std::string&) {});
    return true;
}

Verdict CheckReplay(const std::string& text) {
    Verdict v;
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        v.reason = "not a JSON object";
        return v;
    }
    if (!doc.contains("version") || !doc["version"].is_number_integer()) {
        v.reason = "no version";
        return v;
    }
    if (doc["version"].get<long long>() != kReplayVersion) {
        v.outcome = Verdict::Outcome::Rejected;
        v.reason = "unknown replay version " + doc["version"].dump();
        return v;
    }
    if (!doc.contains("seed") || !doc["seed"].is_number_unsigned() || !doc.contains("taps") ||
        !doc["taps"].is_array() || !doc.contains("score") || !doc["score"].is_number_integer()) {
        v.reason = "seed, taps and score are needed";
        return v;
    }
    std::vector<std::pair<long long, bool>> taps;  // frame, right side
    long long last = -1;
    for (const json& t : doc["taps"]) {
        if (!t.is_array() || t.size() != 2 || !t[0].is_number_integer() || !t[1].is_string() ||
            (t[1] != "L" && t[1] != "R")) {
            v.reason = "a tap is [frame, \"L\" or \"R\"]";
            return v;
        }
        long long f = t[0].get<long long>();
        if (f <= last || f > kMaxFrames) {
            v.outcome = Verdict::Outcome::Rejected;
            v.reason = "taps out of order or past the longest run";
            return v;
        }
        last = f;
        taps.emplace_back(f, t[1] == "R");
    }

    const uint64_t seed = doc["seed"].get<uint64_t>();
    const long long claimed = doc["score"].get<long long>();
    bool died = false;
    long long score = 0;
    std::string cause;
    engine::EventLog::SetSink([&](const std::string& type, json fields) {
        if (type != "die" || died) return;
        died = true;
        score = fields.value("score", 0LL);
        cause = fields.value("cause", "");
    });
    {
        engine::Random::InitState(seed);
        engine::World world;
        app::SetUpWorld(world);
        engine::InputFrame first;
        first.screenWidth = kWidth;
        first.screenHeight = kHeight;
        engine::Input::SetFrame(first);
        world.LoadSceneImmediate("InGame");
        size_t next = 0;
        for (long long frame = 0; frame <= kMaxFrames && !died; ++frame) {
            engine::InputFrame f;
            f.screenWidth = kWidth;
            f.screenHeight = kHeight;
            if (next < taps.size() && taps[next].first == frame) {
                glm::vec2 p(taps[next].second ? 3.0f * kWidth / 4.0f : kWidth / 4.0f, kHeight / 2.0f);
                f.touches.push_back({0, p, engine::TouchPhase::Began});
                f.pointerDown = f.pointerHeld = true;
                f.pointerPosition = p;
                ++next;
            }
            engine::Input::SetFrame(std::move(f));
            world.Frame(1.0 / 60.0);
        }
        world.ApplicationQuit();
        engine::World::SetCurrent(nullptr);
    }
    engine::EventLog::SetSink(nullptr);

    v.digest = Sha256Hex(std::to_string(seed) + ":" + doc["taps"].dump());
    v.board = "any";
    v.score = score;
    v.cause = cause;
    if (!died) {
        v.outcome = Verdict::Outcome::Rejected;
        v.reason = "the run never ends";
    } else if (score != claimed) {
        v.outcome = Verdict::Outcome::Rejected;
        v.reason = "the replay makes " + std::to_string(score) + " points, not the " +
                   std::to_string(claimed) + " it claims";
    } else {
        v.outcome = Verdict::Outcome::Verified;
    }
    return v;
}

}  // namespace hopper::server

// Plays a submitted run again in the headless game and compares what it makes with what it claims.
#include "server/game_check.h"

#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>

#include "app/runner.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "replay/replay.h"

namespace hopper::server {
namespace {

using nlohmann::json;

constexpr int kWidth = 1080, kHeight = 1920;

// The run's outcome as the game plays it: the first death's score and cause, and its frame.
struct Played {
    bool ended = false;
    int score = 0;
    std::string cause;
    int frames = 0;
};

Played Play(const replay::Replay& r) {
    Played p;
    // Every run is checked with a fresh profile, whatever the runs checked before it left behind.
    engine::PlayerPrefs::DeleteAll();
    engine::EventLog::SetSink([&](const std::string& type, json fields) {
        if (type != "die" || p.ended) return;
        p.ended = true;
        p.score = fields.value("score", 0);
        p.cause = fields.value("cause", "");
    });
    engine::Random::InitState(r.seed);
    {
        engine::World world;
        app::SetUpWorld(world);
        engine::InputFrame first;
        first.screenWidth = kWidth;
        first.screenHeight = kHeight;
        engine::Input::SetFrame(first);
        world.LoadSceneImmediate("InGame");
        size_t next = 0;
        for (int frame = 1; frame <= r.frames + 1 && !p.ended; ++frame) {
            engine::InputFrame f;
            f.screenWidth = kWidth;
            f.screenHeight = kHeight;
            if (next < r.taps.size() && r.taps[next].frame == frame) {
                const bool right = r.taps[next].side == replay::Side::Right;
                glm::vec2 at(right ? 3.0f * kWidth / 4.0f : kWidth / 4.0f, kHeight / 2.0f);
                f.touches.push_back({0, at, engine::TouchPhase::Began});
                f.pointerDown = f.pointerHeld = true;
                f.pointerPosition = at;
                ++next;
            }
            engine::Input::SetFrame(std::move(f));
            world.Frame(1.0 / 60.0);
            p.frames = frame;
        }
        world.ApplicationQuit();
        engine::World::SetCurrent(nullptr);
    }
    engine::EventLog::SetSink(nullptr);
    return p;
}

}  // namespace

bool SetUpGameForChecks(std::ostream& err) {
    // The checker keeps nothing: its store and device id live in a folder of its own.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("hopper-check-" + std::to_string(getpid()))).string();
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!app::SetUpGame(dir, err)) return false;
    engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
    // The game's own chatter (sign-in, ads) is not the server's to log.
    engine::Debug::SetSink([](engine::LogLevel, const std::string&) {});
    return true;
}

Verdict CheckReplay(const std::string& text) {
    Verdict v;
    auto parsed = replay::ParseReplay(text);
    if (!parsed.ok()) {
        // A replay of another version is a real replay this server cannot play, not noise.
        json doc = json::parse(text, nullptr, false);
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
    v.board = "any";
    if (r.gameVersion != replay::kGameVersion) {
        v.outcome = Verdict::Outcome::Rejected;
        v.reason =
            "played by the rules of game " + r.gameVersion + ", this server checks " + replay::kGameVersion;
        return v;
    }
    Played p = Play(r);
    v.score = p.score;
    v.cause = p.cause;
    v.frames = p.frames;
    v.outcome = Verdict::Outcome::Rejected;
    if (!p.ended)
        v.reason = "the run had not ended by its frame " + std::to_string(r.frames);
    else if (p.score != r.score)
        v.reason = "score " + std::to_string(r.score) + " claimed, " + std::to_string(p.score) + " verified";
    else if (p.cause != r.cause)
        v.reason = "death by " + r.cause + " claimed, by " + p.cause + " verified";
    else
        v.outcome = Verdict::Outcome::Verified;
    return v;
}

}  // namespace hopper::server

// Long play of the game scene, steered by a bot that hops along the safe path, as a player's session
// has it: a new run starts after each game over. Measures the logic frame (World::Frame) alone; the
// bot's own looking around is off the clock. The printed log hash fingerprints the event log, so two builds
// can be checked for playing the same game from the same seed.
//
//   hopper_bench --benchmark_filter=BM_BotPlay
//   valgrind --tool=callgrind --toggle-collect='engine::World::Frame(double)'
//       hopper_bench --benchmark_filter='BM_BotPlay/frames:3600/disk:0'   (instructions / 3600 = one logic
//       frame)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/bot.h"
#include "replay/simulation/game_setup.h"
#include "content/game.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "platform/file_device_id.h"
#include "platform/file_prefs_storage.h"
#include "player/player_controller.h"
#include "world/board_manager.h"

namespace {

constexpr int kWidth = 1080, kHeight = 1920;
constexpr double kFrame = 1.0 / 60.0;

std::string DataDir() {
    return std::filesystem::temp_directory_path().string() + "/hopper_bot_bench";
}

bool SetUpOnce() {
    static bool ok = [] {
        std::filesystem::remove_all(DataDir());
        std::filesystem::create_directories(DataDir());
        return hopper::replay::SetUpGame(DataDir(), std::cerr);
    }();
    return ok;
}

// A new player in the current game each time: the store in a fresh folder (what a desktop run has)
// or in memory. (The templates and the platform were set up once, and every game shares them.)
void FreshStore(bool onDisk) {
    hopper::replay::SetUpPlayer([onDisk] {
        platform::InstallFileDeviceId(DataDir());
        if (onDisk) {
            std::filesystem::remove_all(DataDir() + "/store");
            std::filesystem::create_directories(DataDir() + "/store");
            platform::AttachFilePrefs(DataDir() + "/store");
        } else {
            engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>());
        }
    });
}

void SetInput(float tapX) {
    engine::Input::SetFrame(hopper::Bot::TapFrame(tapX, kWidth, kHeight));
}

void BM_BotPlay(benchmark::State& state) {
    if (!SetUpOnce()) {
        state.SkipWithError("the game could not start");
        return;
    }
    const int frames = static_cast<int>(state.range(0));
    for (auto _ : state) {
        engine::World world;
        FreshStore(state.range(1) != 0);
        hopper::replay::SetUpWorld(world);
        world.SetSeen(false);  // as in a headless run: no one watches
        engine::Random::InitState(42);
        uint64_t hash = 1469598103934665603ull;
        int64_t lines = 0;
        engine::EventLog::SetSink([&](const std::string& type, nlohmann::json fields) {
            if (type == "sound") return;
            fields["event"] = type;
            fields["frame"] = world.time().frameCount;
            for (unsigned char ch : fields.dump()) hash = (hash ^ ch) * 1099511628211ull;
            ++lines;
        });
        SetInput(0.0f);
        world.LoadSceneImmediate(hopper::kSceneGame);
        hopper::Bot bot(12345, {.slipPercent = 3, .seesBlocks = true, .standsWhenBoxedIn = false});
        int wait = 10, over = -1, runs = 1;
        engine::Ref<hopper::PlayerController> player;
        double wall = 0.0;
        for (int frame = 0; frame < frames; ++frame) {
            if (!player)
                if (auto* p = world.FindObjectOfType<hopper::PlayerController>())
                    player = p->ref<hopper::PlayerController>();
            hopper::GameManager* gm = hopper::GameManager::Instance.get();
            hopper::BoardManager* board = hopper::BoardManager::instance.get();
            if (over < 0 && gm && gm->GameState() == hopper::GameState::GameOver) over = frame;
            float tap = 0.0f;
            if (over >= 0 && frame - over >= 90) {
                world.LoadScene(hopper::kSceneGame);  // the next run
                over = -1, wait = 10;
                ++runs;
            } else if (player && board && --wait <= 0 && over < 0 && hopper::Bot::Ready(*player)) {
                tap = bot.Choose(*player, *board, kWidth);
                wait = 3;
            }
            SetInput(tap);
            auto t0 = std::chrono::steady_clock::now();
            world.Frame(kFrame);
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        engine::EventLog::SetSink(nullptr);
        state.counters["sim_per_wall"] = frames * kFrame / wall;
        state.counters["frame_us"] = wall / frames * 1e6;
        state.counters["runs"] = runs;
        state.counters["event_lines"] = static_cast<double>(lines);
        std::fprintf(stderr, "bot play, %d frames: %lld event lines, log hash %016llx\n", frames,
                     static_cast<long long>(lines), static_cast<unsigned long long>(hash));
    }
}
// {frames, store on disk}: a minute and twenty minutes of play.
BENCHMARK(BM_BotPlay)
    ->ArgNames({"frames", "disk"})
    ->Args({3600, 0})
    ->Args({3600, 1})
    ->Args({72000, 0})
    ->Args({72000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

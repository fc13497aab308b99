// Live runs played by a small bot (toward the safe path, now and then the other way), each recorded
// by the game and then verified: every score is confirmed. A few seeds here;
// HOPPER_REPLAY_SEEDS=N (scripts/check_replays) runs seeds 1..N.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "app/bot.h"
#include "replay/simulation/game_setup.h"
#include "content/game.h"
#include "engine/input.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "player/player_controller.h"
#include "replay/replay.h"
#include "replay/simulation/simulation.h"
#include "world/board_manager.h"

namespace hopper::replay {
namespace {

constexpr int kWidth = 1080, kHeight = 1920;

// One live run of `seed`; the replay the game recorded at its end, if it ended.
std::optional<Replay> PlayLive(uint64_t seed) {
    std::optional<Replay> recorded;
    {
        engine::World world;  // a new player's game, sharing the test's templates
        UseFreshProfileInMemory();
        engine::Random::InitState(seed);
        GameManager::OnRunEnded.Add([&](const Replay& r, bool) {
            if (!r.cause.empty()) recorded = r;
        });
        SetUpWorld(world);
        engine::Input::SetFrame(engine::InputFrame{});
        world.LoadSceneImmediate(kSceneGame);
        // Toward the path only (it walks into trees), a slip in ten.
        Bot bot(seed * 2654435761ull + 7,
                {.slipPercent = 10, .seesBlocks = false, .standsWhenBoxedIn = false});
        int wait = 10;
        for (int frame = 0; frame < 60 * 60 * 5 && !recorded; ++frame) {
            float tap = 0.0f;
            auto* player = world.FindObjectOfType<PlayerController>();
            auto* board = BoardManager::instance.get();
            if (--wait <= 0 && player && board && Bot::Ready(*player)) {
                tap = bot.Choose(*player, *board, kWidth);
                wait = 2 + bot.Percent() % 20;  // now quick, now slow: some runs end standing still
            }
            engine::Input::SetFrame(Bot::TapFrame(tap, kWidth, kHeight));
            world.Frame(1.0 / 60.0);
        }
        world.ApplicationQuit();
    }
    return recorded;
}

TEST(BotReplays, EveryRecordedScoreIsConfirmed) {
    int seeds = 6;
    if (const char* env = std::getenv("HOPPER_REPLAY_SEEDS")) seeds = std::max(1, std::atoi(env));
    std::ostringstream err;
    ASSERT_TRUE(SetUpGameInMemory(err)) << err.str();
    std::map<std::string, int> causes;
    int confirmed = 0, hops = 0, unfinished = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::optional<Replay> r = PlayLive(static_cast<uint64_t>(seed));
        if (!r) {  // a good run outlasts five minutes of play now and then: nothing to verify
            ++unfinished;
            continue;
        }
        // Through the file, as a server receives it.
        auto parsed = ParseReplay(WriteReplay(*r));
        ASSERT_TRUE(parsed.ok()) << parsed.error();
        Verdict v = VerifyReplay(*parsed);
        EXPECT_TRUE(v.matches) << v.reason;
        confirmed += v.matches;
        hops += r->score;
        ++causes[r->cause];
    }
    EXPECT_GT(seeds - unfinished, 0) << "no run ended: nothing was verified";
    std::string summary = "confirmed " + std::to_string(confirmed) + " of " +
                          std::to_string(seeds - unfinished) + " ended runs (" + std::to_string(unfinished) +
                          " still going after 5 min), " + std::to_string(hops) + " hops; causes:";
    for (auto& [c, n] : causes) summary += " " + c + "=" + std::to_string(n);
    RecordProperty("summary", summary);
    std::printf("%s\n", summary.c_str());
}

}  // namespace
}  // namespace hopper::replay

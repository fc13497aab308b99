// Whole runs of the game scene, steered by a small bot that hops toward the safe path (and now and
// then the other way): every death has one of the game's causes, coins picked up reach the store
// one for one, the safe path never carries a trap that kills at once, and a seed replays exactly.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "content/game.h"
#include "content/templates.h"
#include "engine/device_id.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "hazards/trap_controller.h"
#include "player/player_controller.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "world/board_manager.h"

namespace hopper {
namespace {

constexpr int kWidth = 1080, kHeight = 1920;
constexpr int kMaxFrames = 60 * 20;

struct RunResult {
    std::vector<std::string> log;  // every event line, in order
    std::vector<std::string> causes;
    int coinEvents = 0, boxCoins = 0, runCoins = 0;
    int storedBefore = 0, storedAfter = 0;
    int traps = 0, score = 0;
    std::vector<std::string> unfair;  // path cells that carry a trap that kills at once
};

// A tiny deterministic source for the bot's own whims, apart from the game's.
struct Whim {
    uint64_t s;
    bool Chance(int percent) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((s >> 33) % 100) < percent;
    }
};

class BotRuns : public ::testing::Test {
protected:
    void SetUp() override {
        engine::DeviceId::Set("0123456789abcdef0123456789abcdef");
        FreshStore();
        std::string error;
        ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
    }
    void TearDown() override {
        engine::EventLog::SetSink(nullptr);
        engine::PlayerPrefs::ResetForTests();
        Crypto::ResetForTests();
        Helper::ResetForTests();
        ResetCipherSettingsForTests();
    }

    // A new, empty store: a new player on a new device.
    void FreshStore() {
        engine::PlayerPrefs::ResetForTests();
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(
            std::make_shared<engine::MemoryPrefsStorage::Shelf>()));
        Crypto::ResetForTests();
        Helper::ResetForTests();
        ResetCipherSettingsForTests();
    }

    static void Input(float tapX) {
        engine::InputFrame f;
        f.screenWidth = kWidth;
        f.screenHeight = kHeight;
        if (tapX > 0.0f) {
            glm::vec2 at(tapX, kHeight / 2.0f);
            f.touches.push_back({0, at, engine::TouchPhase::Began});
            f.pointerDown = f.pointerHeld = true;
            f.pointerPosition = at;
        }
        engine::Input::SetFrame(std::move(f));
    }

    // Safe-path cells whose tile kills at once.
    static void CheckFairness(const BoardManager& board, RunResult& r) {
        for (const auto& row : board.rows()) {
            engine::GameObject* group = row.group.get();
            if (!group) continue;
            for (const auto& cell : row.cells) {
                if (!cell.path) continue;
                for (engine::Transform* land : group->transform().children()) {
                    glm::vec3 p = land->position();
                    if (std::lround(p.x) != cell.x || std::lround(p.z) != cell.z) continue;
                    if (auto* t = land->gameObject().GetComponentInChildren<TrapController>(true);
                        t && KillsAtOnce(t->trapType))
                        r.unfair.push_back(std::to_string(cell.x) + "," + std::to_string(cell.z) + " " +
                                           TrapTypeName(t->trapType));
                }
            }
        }
    }

    RunResult Run(uint64_t seed) {
        RunResult r;
        engine::World world;
        engine::World::SetCurrent(&world);
        engine::Random::InitState(seed);
        RegisterScenes(world);
        engine::EventLog::SetSink([&](const std::string& type, nlohmann::json fields) {
            if (type == "sound") return;
            if (type == "die") r.causes.push_back(fields["cause"]);
            if (type == "coin") ++r.coinEvents;
            if (type == "trap") ++r.traps;
            if (type == "box" && fields.contains("coins")) r.boxCoins += fields["coins"].get<int>();
            fields["event"] = type;
            fields["frame"] = world.time().frameCount;
            r.log.push_back(fields.dump());
        });
        Input(0.0f);
        world.LoadSceneImmediate(kSceneGame);
        if (auto* profile = GlobalManager::Instance.get()) r.storedBefore = profile->Coins();
        Whim whim{seed * 2654435761ull + 1};
        int wait = 10;  // a moment to look at the board before the first hop
        int over = -1;
        for (int frame = 0; frame < kMaxFrames && (over < 0 || frame - over < 90); ++frame) {
            float tap = 0.0f;
            GameManager* gm = GameManager::Instance.get();
            PlayerController* player = world.FindObjectOfType<PlayerController>();
            BoardManager* board = BoardManager::instance.get();
            if (over < 0 && gm && gm->GameState() == GameState::GameOver) over = frame;
            // Ready for the next tap: before the first one, or standing with the last move processed.
            const bool ready =
                player && board &&
                (!player->startRun || (player->isIdle && !player->endMoving && player->canMove()));
            if (--wait <= 0 && over < 0 && ready) {
                tap = Choose(*player, *board, whim);
                wait = 3;
            }
            Input(tap);
            world.Frame(1.0 / 60.0);
            if (board && frame % 30 == 0) CheckFairness(*board, r);
        }
        if (auto* gm = GameManager::Instance.get()) {
            r.runCoins = gm->coin;
            r.score = gm->score;
        }
        if (auto* profile = GlobalManager::Instance.get()) r.storedAfter = profile->Coins();
        engine::EventLog::SetSink(nullptr);
        return r;
    }

    // Left (+x) or right (+z): onto the safe path if a step leads there, else away from what blocks.
    static float Choose(const PlayerController& player, const BoardManager& board, Whim& whim) {
        const glm::vec3 p = player.transform().position();
        const int x = static_cast<int>(std::lround(p.x)), z = static_cast<int>(std::lround(p.z));
        auto find = [&](int cx, int cz) -> const BoardManager::CellRecord* {
            for (const auto& row : board.rows())
                for (const auto& c : row.cells)
                    if (c.x == cx && c.z == cz) return &c;
            return nullptr;
        };
        auto good = [](const BoardManager::CellRecord* c) {
            return c && c->kind != "tree" && c->kind != "obstacle";
        };
        const auto* left = find(x + 1, z);
        const auto* right = find(x, z + 1);
        bool goLeft;
        if (good(left) && left->path)
            goLeft = true;
        else if (good(right) && right->path)
            goLeft = false;
        else if (good(left) != good(right))
            goLeft = good(left);
        else
            goLeft = whim.Chance(50);
        if (whim.Chance(8)) goLeft = !goLeft;  // a slip of the thumb
        if (player.isInverseActive) goLeft = !goLeft;
        return goLeft ? kWidth / 4.0f : 3.0f * kWidth / 4.0f;
    }
};

TEST_F(BotRuns, HundredSeededRunsDieOfKnownCausesAndBankTheirCoins) {
    const std::set<std::string> known = {"fall", "ground", "eagle", "spike", "mud", "tnt", "lava", "enemy"};
    std::map<std::string, int> byCause;
    int coins = 0, traps = 0, hops = 0, unfinished = 0;
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RunResult r = Run(seed);
        ASSERT_LE(r.causes.size(), 1u) << "a run ends once";
        for (const std::string& c : r.causes) {
            EXPECT_TRUE(known.count(c)) << c;
            ++byCause[c];
        }
        if (r.causes.empty()) ++unfinished;
        EXPECT_EQ(r.runCoins, r.coinEvents);
        EXPECT_EQ(r.storedAfter - r.storedBefore, r.runCoins + r.boxCoins)
            << "every coin picked up is stored";
        EXPECT_TRUE(r.unfair.empty()) << r.unfair.front();
        coins += r.runCoins;
        traps += r.traps;
        hops += r.score;
    }
    std::string summary = "causes:";
    for (auto& [c, n] : byCause) summary += " " + c + "=" + std::to_string(n);
    summary += "; still running at 20 s: " + std::to_string(unfinished) + "; hops " + std::to_string(hops) +
               ", coins " + std::to_string(coins) + ", traps fired " + std::to_string(traps);
    RecordProperty("summary", summary);
    std::printf("%s\n", summary.c_str());
    EXPECT_GE(byCause.size(), 3u) << "the bot meets more than one way to die";
}

TEST_F(BotRuns, TheSameSeedGivesTheSameLog) {
    for (uint64_t seed : {3u, 17u}) {
        FreshStore();
        RunResult a = Run(seed);
        FreshStore();
        RunResult b = Run(seed);
        EXPECT_GT(a.log.size(), 5u);
        EXPECT_EQ(a.log, b.log) << "seed " << seed;
    }
}

}  // namespace
}  // namespace hopper

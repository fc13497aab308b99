// Whole runs of the game scene, steered by a small bot that hops toward the safe path (and now and
// then the other way): every death has one of the game's causes, coins picked up reach the store
// one for one, the safe path never carries a trap that kills at once, and a seed replays exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/bot.h"
#include "content/game.h"
#include "content/templates.h"
#include "content/world_content.h"
#include "engine/device_id.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "hazards/enemy.h"
#include "hazards/item_controller.h"
#include "hazards/trap_controller.h"
#include "player/player_controller.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "world/board_manager.h"
#include "world/board_preset.h"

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
    // What a player would call lies: the score moving after the death, the stored last score
    // differing from the reported one, a pickup on a trap, a spike that kills while down.
    int scoreAtDeath = -1, reported = -1, storedLast = -1, rowsAtDeath = -1, rowsAfter = -1;
    int eventsAfterDeath = 0;        // hops, coins and boxes
    std::vector<std::string> lures;  // pickups dumped on a trap tile
    int spikeDeathsDown = 0;
    int slides = 0, slidesOffTheBoard = 0;
    // A character standing still off the middle of its cell, and a fall with land under its cell.
    int offGridFrames = 0, fallsOntoLand = 0, armorEnds = 0;
    int coinsGlidedOff = 0, coinsLeftBehind = 0;  // coins on cells a glide left, and those still there
    std::string offGridAt;
    std::map<int, std::string> rows;  // every row the run made, by number, as the board recorded it
};

// A row's cells as one line: everything the board decided about them.
// The coin lying on the cell (x, z) of the board, if the board made one there.
const engine::GameObject* CoinOn(const BoardManager& board, int x, int z) {
    for (const auto& row : board.rows())
        for (size_t i = 0; i < row.cells.size(); ++i) {
            const auto& c = row.cells[i];
            if (c.x != x || c.z != z) continue;
            if (c.pickup != BoardManager::Pickup::Coin || !row.group) return nullptr;
            const engine::Transform* land = row.group->transform().GetChild(static_cast<int>(i));
            const auto* item =
                land ? land->gameObject().GetComponentInChildren<ItemController>(true) : nullptr;
            return item ? &item->gameObject() : nullptr;
        }
    return nullptr;
}

std::string RowText(const BoardManager::RowRecord& row) {
    std::string out;
    for (const auto& c : row.cells)
        out += std::to_string(c.x) + "," + std::to_string(c.z) + " " + c.kind + " " + c.tile + " " + c.trap +
               " " + std::to_string(static_cast<int>(c.pickup)) + (c.bird ? " bird" : "") +
               (c.path ? " path" : "") + "; ";
    return out;
}

void KeepRows(const BoardManager& board, std::map<int, std::string>& rows) {
    for (const auto& row : board.rows())
        if (!rows.count(row.number)) rows.emplace(row.number, RowText(row));
}

class BotRuns : public ::testing::Test {
protected:
    // The templates are the test's, shared with the world of every run.
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
    }

    // A new, empty store for the current world: a new player on a new device.
    static void FreshStore() {
        engine::DeviceId::Set("0123456789abcdef0123456789abcdef");
        engine::PlayerPrefs::Attach(std::make_unique<engine::MemoryPrefsStorage>(
            std::make_shared<engine::MemoryPrefsStorage::Shelf>()));
    }

    static void Input(float tapX) { engine::Input::SetFrame(Bot::TapFrame(tapX, kWidth, kHeight)); }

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

    // Pickups on a trap tile, as the board records them; `dump`: as its dump writes them.
    static void CheckLures(const BoardManager& board, RunResult& r, bool dump) {
        if (!dump) {
            for (const auto& row : board.rows())
                for (const auto& c : row.cells)
                    if (c.pickup != BoardManager::Pickup::None && !c.trap.empty())
                        r.lures.push_back("pickup on " + c.trap);
            return;
        }
        const nlohmann::ordered_json d = board.DumpBoard();
        for (const auto& row : d["rows"])
            for (const auto& c : row["cells"])
                if (!c["pickup"].is_null() && !c["trap"].is_null())
                    r.lures.push_back(c["pickup"].get<std::string>() + " on " + c["trap"].get<std::string>());
    }

    // `pause`: frames the bot waits after each landing before its next tap.
    // `preset`: the board's weights instead of the game's. `seen`: whether anyone watches the world
    // (looks move); `sounds`: the log keeps the sound events too.
    RunResult Run(uint64_t seed, int pause = 3, std::shared_ptr<const BoardPreset> preset = nullptr,
                  bool seen = true, bool sounds = false) {
        RunResult r;
        const std::shared_ptr<const BoardPreset> gamePreset = DefaultBoardPreset();
        if (preset) SetDefaultBoardPreset(preset);
        engine::World world;
        engine::World::SetCurrent(&world);
        FreshStore();
        world.SetSeen(seen);
        engine::Random::InitState(seed);
        RegisterScenes(world);
        std::pair<int, int> at{-1, -1};  // where the last hop or glide arrived
        engine::EventLog::SetSink([&](const std::string& type, nlohmann::json fields) {
            if (type == "sound" && !sounds) return;
            if (type == "slide")
                if (auto* b = BoardManager::instance.get())
                    if (const engine::GameObject* coin = CoinOn(*b, at.first, at.second)) {
                        ++r.coinsGlidedOff;
                        r.coinsLeftBehind += coin->activeSelf();
                    }
            if (type == "hop" || type == "slide") at = {fields["x"].get<int>(), fields["z"].get<int>()};
            if (!r.causes.empty() && (type == "hop" || type == "coin" || type == "box")) ++r.eventsAfterDeath;
            if (type == "score_report") r.reported = fields["score"].get<int>();
            if (type == "slide") {
                ++r.slides;
                bool onBoard = false;
                if (auto* b = BoardManager::instance.get())
                    for (const auto& row : b->rows())
                        for (const auto& c : row.cells) onBoard |= c.x == fields["x"] && c.z == fields["z"];
                r.slidesOffTheBoard += !onBoard;
            }
            if (type == "armor" && fields["active"] == false) ++r.armorEnds;
            if (type == "die" && r.causes.empty()) {
                r.scoreAtDeath = fields["score"].get<int>();
                if (fields["cause"] == "fall") {
                    // Land right under the middle of the character's cell: it fell through the ground.
                    auto* p = world.FindObjectOfType<PlayerController>();
                    engine::RaycastHit hit;
                    const glm::vec3 at = p ? p->transform().position() : glm::vec3(0.0f);
                    const glm::vec3 middle(std::round(at.x), 0.5f, std::round(at.z));
                    if (p && engine::Physics::Raycast(middle, glm::vec3(0, -1, 0), hit, 1.5f))
                        ++r.fallsOntoLand;
                }
                if (auto* b = BoardManager::instance.get()) r.rowsAtDeath = b->numberRow;
                if (fields["cause"] == "spike") {
                    // The tile under the character (a tap may have cleared what its last landing found).
                    auto* p = world.FindObjectOfType<PlayerController>();
                    engine::RaycastHit hit;
                    TrapController* t = nullptr;
                    if (p && engine::Physics::Raycast(p->transform().position() + glm::vec3(0, 0.5f, 0),
                                                      glm::vec3(0, -1, 0), hit, 1.5f))
                        t = hit.gameObject().GetComponentInParent<TrapController>();
                    if (!t || !t->spike || t->spike->transform().localPosition().y <= 0.0f)
                        ++r.spikeDeathsDown;
                }
            }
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
        Bot bot(seed * 2654435761ull + 1, {.slipPercent = 8, .seesBlocks = true, .standsWhenBoxedIn = true});
        int wait = 10;  // a moment to look at the board before the first hop
        int over = -1;
        for (int frame = 0; frame < kMaxFrames && (over < 0 || frame - over < 90); ++frame) {
            float tap = 0.0f;
            GameManager* gm = GameManager::Instance.get();
            PlayerController* player = world.FindObjectOfType<PlayerController>();
            BoardManager* board = BoardManager::instance.get();
            if (over < 0 && gm && gm->GameState() == GameState::GameOver) over = frame;
            if (--wait <= 0 && over < 0 && player && board && Bot::Ready(*player)) {
                tap = bot.Choose(*player, *board, kWidth);
                wait = pause;
            }
            Input(tap);
            world.Frame(1.0 / 60.0);
            if (BoardManager* b = BoardManager::instance.get()) KeepRows(*b, r.rows);
            player = world.FindObjectOfType<PlayerController>();
            if (over < 0 && player && player->isIdle && !player->isCameraMove && !player->isSliding()) {
                const glm::vec3 p = player->transform().position();
                if (std::abs(p.x - std::round(p.x)) > 1e-3f || std::abs(p.z - std::round(p.z)) > 1e-3f) {
                    if (!r.offGridFrames++)
                        r.offGridAt = "frame " + std::to_string(frame) + " at " + std::to_string(p.x) + "," +
                                      std::to_string(p.z);
                }
            }
            if (board && frame % 30 == 0) {
                CheckFairness(*board, r);
                CheckLures(*board, r, false);
            }
        }
        if (auto* b = BoardManager::instance.get()) CheckLures(*b, r, true);
        if (auto* gm = GameManager::Instance.get()) {
            r.runCoins = gm->coin;
            r.score = gm->score;
        }
        if (auto* b = BoardManager::instance.get()) r.rowsAfter = b->numberRow;
        if (auto* profile = GlobalManager::Instance.get()) {
            r.storedAfter = profile->Coins();
            r.storedLast = profile->Score();
        }
        engine::EventLog::SetSink(nullptr);
        SetDefaultBoardPreset(gamePreset);
        return r;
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

// Whatever kills the character, mid-hop or standing: the score, the stored last score, the
// leaderboard and the board all stop where the death found them. Two hundred seeds, in blocks of
// twenty-five so each block stays a test of ordinary length.
class BotRunBlocks : public BotRuns, public ::testing::WithParamInterface<int> {};

TEST_P(BotRunBlocks, KeepTheScoreTrueAndTheBoardHonest) {
    std::map<std::string, int> byCause;
    int ended = 0, lures = 0, slides = 0;
    const int first = GetParam();
    for (uint64_t seed = static_cast<uint64_t>(first); seed < static_cast<uint64_t>(first + 25); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RunResult r = Run(seed);
        lures += static_cast<int>(r.lures.size());
        EXPECT_TRUE(r.lures.empty()) << r.lures.front();
        EXPECT_EQ(r.spikeDeathsDown, 0) << "a spike kills only while it is up";
        EXPECT_EQ(r.slidesOffTheBoard, 0) << "the ice never carries anyone off the strip";
        EXPECT_EQ(r.offGridFrames, 0) << "standing off the middle of a cell from " << r.offGridAt;
        EXPECT_EQ(r.fallsOntoLand, 0) << "a fall with land under the character's cell";
        slides += r.slides;
        if (r.causes.empty()) continue;
        ++ended;
        ++byCause[r.causes.front()];
        EXPECT_EQ(r.score, r.scoreAtDeath) << "no point after death";
        EXPECT_EQ(r.reported, r.scoreAtDeath) << "the leaderboard gets the score of the death";
        EXPECT_EQ(r.storedLast, r.scoreAtDeath) << "and so does the stored last score";
        EXPECT_EQ(r.rowsAfter, r.rowsAtDeath) << "no row recycled after death";
        EXPECT_EQ(r.eventsAfterDeath, 0);
    }
    std::string table =
        "seeds " + std::to_string(first) + ".." + std::to_string(first + 24) + ": deaths by cause:";
    for (auto& [c, n] : byCause) table += " " + c + "=" + std::to_string(n);
    table += "; runs ended " + std::to_string(ended) + "; slides " + std::to_string(slides);
    RecordProperty("causes", table);
    std::printf("%s\n", table.c_str());
    EXPECT_EQ(lures, 0);
    EXPECT_GT(slides, 5) << "the bot rides the ice";
}

INSTANTIATE_TEST_SUITE_P(TwoHundredSeeds, BotRunBlocks, ::testing::Values(1, 26, 51, 76, 101, 126, 151, 176));

// Armor running out while the character hops or glides over ice, met often: boards with ice and
// armor everywhere. Whenever it stands, it stands in the middle of a cell; it never falls through
// land under its cell.
TEST_F(BotRuns, ArmorRunningOutOverIceLeavesTheCharacterOnTheGrid) {
    auto preset = std::make_shared<BoardPreset>(*DefaultBoardPreset());
    preset->slippyLandPriority = 6.0f;
    preset->armorPriority = 0.3f;
    int offGridRuns = 0, fallsOntoLand = 0, armorEnds = 0, slides = 0;
    for (uint64_t seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RunResult r = Run(seed, static_cast<int>(seed % 7), preset);
        EXPECT_EQ(r.offGridFrames, 0) << "standing off the middle of a cell from " << r.offGridAt;
        offGridRuns += r.offGridFrames > 0;
        fallsOntoLand += r.fallsOntoLand;
        armorEnds += r.armorEnds;
        slides += r.slides;
    }
    std::printf(
        "armor over ice: %d armor periods ended, %d slides; %d runs off the grid, %d falls onto land\n",
        armorEnds, slides, offGridRuns, fallsOntoLand);
    EXPECT_EQ(fallsOntoLand, 0);
    EXPECT_GT(armorEnds, 50);
    EXPECT_GT(slides, 150);
}

// A glide takes what it passes, as a hop takes what it lands on: every coin on a cell the ice
// carried the character off is gone with it. Boards with ice and coins everywhere.
TEST_F(BotRuns, AGlideCollectsTheCoinsItPasses) {
    auto preset = std::make_shared<BoardPreset>(*DefaultBoardPreset());
    preset->slippyLandPriority = 6.0f;
    preset->coinPriority = 0.5f;
    int glidedOff = 0, leftBehind = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RunResult r = Run(seed, static_cast<int>(seed % 5), preset);
        glidedOff += r.coinsGlidedOff;
        leftBehind += r.coinsLeftBehind;
        EXPECT_EQ(r.runCoins, r.coinEvents);
    }
    std::printf("glides: %d coins on cells a glide left, %d of them left lying\n", glidedOff, leftBehind);
    EXPECT_GT(glidedOff, 100);
    EXPECT_EQ(leftBehind, 0);
}

// The way through the board is one a player can really take. A player who knows the board ahead
// (its rows as the board recorded them) hops only along routes of plain hops, gliding where the
// ice carries, and never dies, however thick the trees, rocks, traps and ice; the board clears its
// way where the rules alone would wall it. No vehicles here: their timing is the player's to judge.
class RouteFinder {
public:
    explicit RouteFinder(const BoardManager& board) {
        for (const auto& row : board.rows())
            for (const auto& c : row.cells) {
                cells_[{c.x, c.z}] = &c;
                last_ = std::max(last_, c.x + c.z);
            }
    }
    // The first hop (true: toward +x) of a route from the standing cell (x, z) to the last row made.
    std::optional<bool> FirstHop(int x, int z) {
        for (bool left : {true, false})
            if (Goes(left ? Cell{x + 1, z} : Cell{x, z + 1})) return left;
        return std::nullopt;
    }

private:
    using Cell = std::pair<int, int>;
    const BoardManager::CellRecord* At(Cell c) const {
        auto it = cells_.find(c);
        return it == cells_.end() ? nullptr : it->second;
    }
    static bool Blocks(const BoardManager::CellRecord* c) {
        return c && (c->kind == land::kTree || c->kind == land::kObstacle) && c->trap.empty();
    }
    // A hop (or a glide) arrives at `to`: does some route go on from there to the last row?
    bool Goes(Cell to) {
        const auto* c = At(to);
        if (!c || Blocks(c) || !c->trap.empty()) return false;
        if (to.first + to.second >= last_) return true;
        if (c->glides) {
            const bool left = c->kind == land::kSlippyLeft;
            const Cell next = left ? Cell{to.first + 1, to.second} : Cell{to.first, to.second + 1};
            if (!Blocks(At(next))) return Goes(next);  // carried on: no hop from here
        }
        auto [seen, fresh] = standing_.emplace(to, false);
        if (!fresh) return seen->second;
        seen->second = Goes({to.first + 1, to.second}) || Goes({to.first, to.second + 1});
        return seen->second;
    }
    std::map<Cell, const BoardManager::CellRecord*> cells_;
    std::map<Cell, bool> standing_;
    int last_ = 0;
};

TEST_F(BotRuns, APlayerWhoKeepsToTheWayThroughNeverDies) {
    auto preset = std::make_shared<BoardPreset>(*DefaultBoardPreset());
    preset->treePriority = 4.0f;
    preset->obstacleStaticPriority = 1.5f;
    preset->slippyLandPriority = 3.0f;
    struct KeepPreset {
        std::shared_ptr<const BoardPreset> game = DefaultBoardPreset();
        ~KeepPreset() { SetDefaultBoardPreset(game); }
    } keep;
    int hops = 0, slides = 0, cleared = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SetDefaultBoardPreset(preset);
        engine::World world;
        engine::World::SetCurrent(&world);
        FreshStore();
        engine::Random::InitState(seed);
        RegisterScenes(world);
        std::string died;
        engine::EventLog::SetSink([&](const std::string& type, const nlohmann::json& fields) {
            if (type == "die") died = fields["cause"].get<std::string>();
            slides += type == "slide";
        });
        Input(0.0f);
        world.LoadSceneImmediate(kSceneGame);
        int wait = 10;
        for (int frame = 0; frame < 60 * 60 && died.empty(); ++frame) {
            float tap = 0.0f;
            PlayerController* player = world.FindObjectOfType<PlayerController>();
            BoardManager* board = BoardManager::instance.get();
            GameManager* gm = GameManager::Instance.get();
            if (gm && gm->score >= 250) break;
            if (--wait <= 0 && player && board && Bot::Ready(*player)) {
                const glm::vec3 p = player->transform().position();
                const auto hop = RouteFinder(*board).FirstHop(static_cast<int>(std::lround(p.x)),
                                                              static_cast<int>(std::lround(p.z)));
                ASSERT_TRUE(hop) << "no route on from " << p.x << "," << p.z;
                tap = *hop ? kWidth / 4.0f : 3.0f * kWidth / 4.0f;
                wait = 2;
            }
            Input(tap);
            world.Frame(1.0 / 60.0);
            for (Enemy* e : world.FindObjectsOfType<Enemy>()) engine::Destroy(e->gameObject());
        }
        EXPECT_EQ(died, "") << "the way through killed the player";
        GameManager* gm = GameManager::Instance.get();
        ASSERT_TRUE(gm);
        EXPECT_GE(gm->score, 250);
        hops += gm->score;
        if (BoardManager* b = BoardManager::instance.get()) cleared += b->cellsCleared();
        engine::EventLog::SetSink(nullptr);
    }
    std::printf("way through: %d rows crossed (%d of them gliding), %d cells cleared on the way\n", hops,
                slides, cleared);
    EXPECT_GT(slides, 100);
    EXPECT_GT(cleared, 5) << "the boards must need clearing";
}

// The fault as players met it: a vehicle hits the character in the air, the hop's landing came after.
TEST_F(BotRuns, ADeathInTheAirScoresNothingStoresNothingAndRecyclesNoRow) {
    engine::World world;
    engine::World::SetCurrent(&world);
    FreshStore();
    engine::Random::InitState(11);
    RegisterScenes(world);
    int hopsAfter = -1;
    engine::EventLog::SetSink([&](const std::string& type, const nlohmann::json&) {
        if (type == "die") hopsAfter = 0;
        if (type == "hop" && hopsAfter >= 0) ++hopsAfter;
    });
    Input(0.0f);
    world.LoadSceneImmediate(kSceneGame);
    auto frames = [&](int n, float tap = 0.0f) {
        for (int i = 0; i < n; ++i) {
            Input(i == 0 ? tap : 0.0f);
            world.Frame(1.0 / 60.0);
        }
    };
    frames(2);
    for (int i = 0; i < 3; ++i)
        frames(20, i % 2 ? 3.0f * kWidth / 4.0f : kWidth / 4.0f);  // the plain start rows
    GameManager* gm = GameManager::Instance.get();
    GlobalManager* profile = GlobalManager::Instance.get();
    BoardManager* board = BoardManager::instance.get();
    ASSERT_TRUE(gm && profile && board);
    ASSERT_EQ(gm->score, 3);
    const int rows = board->numberRow;
    auto* player = world.FindObjectOfType<PlayerController>();
    ASSERT_TRUE(player);
    // Toward whichever cell ahead is open, so the hop really leaves the ground.
    const glm::vec3 at = player->transform().position();
    const auto* left =
        Bot::CellAt(*board, static_cast<int>(std::lround(at.x)) + 1, static_cast<int>(std::lround(at.z)));
    frames(4, Bot::Open(left) ? kWidth / 4.0f : 3.0f * kWidth / 4.0f);  // in the air
    ASSERT_TRUE(player && player->isCameraMove);
    player->Die(false, 0.0f, DeathCause::Enemy);
    frames(60);
    EXPECT_EQ(hopsAfter, 0);
    EXPECT_EQ(gm->score, 3);
    EXPECT_EQ(profile->Score(), 3) << "the stored last score";
    EXPECT_EQ(board->numberRow, rows) << "no row added";
    EXPECT_FALSE(player->endMoving) << "nothing waits for a landing";
    engine::EventLog::SetSink(nullptr);
}

// Rows both maps hold, and how many of those differ.
std::pair<int, int> Compare(const std::map<int, std::string>& a, const std::map<int, std::string>& b) {
    int common = 0, differ = 0;
    for (const auto& [number, text] : a)
        if (auto it = b.find(number); it != b.end()) {
            ++common;
            differ += it->second != text;
        }
    return {common, differ};
}

// A row is the seed's and its number's alone: the same hops at other moments (so vehicles, spikes
// and birds have drawn other numbers in between) meet the same rows, and so does a board grown at
// once without a single hop.
TEST_F(BotRuns, RowsAreTheSameWhenTheSameHopsComeAtOtherMoments) {
    const int initialRows = content::BoardScene().boardLength;
    int rowsMadeInPlay = 0;
    for (uint64_t seed : {3u, 5u, 8u, 13u, 21u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        RunResult quick = Run(seed, 3);
        RunResult slow = Run(seed, 40);
        auto [common, differ] = Compare(quick.rows, slow.rows);
        EXPECT_GT(common, initialRows) << "both runs made rows while playing";
        EXPECT_EQ(differ, 0);
        rowsMadeInPlay += common - initialRows;

        engine::World world;
        engine::World::SetCurrent(&world);
        FreshStore();
        RunOptions::Get().growRows = static_cast<int>(quick.rows.size() + slow.rows.size());
        engine::Random::InitState(seed);
        RegisterScenes(world);
        Input(0.0f);
        world.LoadSceneImmediate(kSceneGame);
        world.Frame(1.0 / 60.0);
        std::map<int, std::string> grown;
        ASSERT_TRUE(BoardManager::instance);
        KeepRows(*BoardManager::instance, grown);
        for (const RunResult* played : {&quick, &slow}) {
            auto [inGrown, differGrown] = Compare(played->rows, grown);
            EXPECT_EQ(inGrown, static_cast<int>(played->rows.size()))
                << "the grown board holds every row played";
            EXPECT_EQ(differGrown, 0) << "a grown row is the row play meets";
        }
    }
    EXPECT_GT(rowsMadeInPlay, 50);
}

TEST_F(BotRuns, TheSameSeedGivesTheSameLog) {
    for (uint64_t seed : {3u, 17u}) {
        RunResult a = Run(seed);
        RunResult b = Run(seed);
        EXPECT_GT(a.log.size(), 5u);
        EXPECT_EQ(a.log, b.log) << "seed " << seed;
    }
}

// A world no one watches leaves its looks where they are (coins unturned, particles unflown); what
// the run does, down to every sound and every row, is the same.
TEST_F(BotRuns, ARunNoOneWatchesIsTheRunAPlayerSees) {
    for (uint64_t seed : {5u, 23u, 41u}) {
        FreshStore();
        RunResult seen = Run(seed, 2, nullptr, true, true);
        FreshStore();
        RunResult unseen = Run(seed, 2, nullptr, false, true);
        EXPECT_GT(seen.log.size(), 20u);
        EXPECT_EQ(seen.log, unseen.log) << "seed " << seed;
        EXPECT_EQ(seen.rows, unseen.rows) << "seed " << seed;
    }
}

}  // namespace
}  // namespace hopper

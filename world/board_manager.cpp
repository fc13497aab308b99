#include "world/board_manager.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>
#include <sstream>
#include <typeinfo>

#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/run_options.h"
#include "hazards/enemy.h"
#include "hazards/trap_controller.h"
#include "player/player_controller.h"
#include "profile/global_manager.h"
#include "world/slippery.h"

namespace hopper {

engine::InstanceRef<BoardManager> BoardManager::instance;

namespace {
const glm::quat kNoRotation(1.0f, 0.0f, 0.0f, 0.0f);
constexpr float kSinkSeconds = 0.5f;

// Exact float comparison holds because cells sit on whole coordinates; y is not compared.
bool SameCell(const glm::vec3& v, int cx, int cz) {
    return v.x == static_cast<float>(cx) && v.z == static_cast<float>(cz);
}
bool IsLeftKind(LandKind k) {
    return k == LandKind::SlippyLeft || k == LandKind::EnemyLeft;
}
bool IsRightKind(LandKind k) {
    return k == LandKind::SlippyRight || k == LandKind::EnemyRight;
}
bool IsLeftKind(const char* k) {
    return IsLeftKind(LandKindOf(k));
}
}  // namespace

// ---------------------------------------------------------------- lifecycle
void BoardManager::Awake() {
    // The first board takes the slot. A later one is destroyed, but its other callbacks can still
    // run, which is why Start and OnDestroy compare themselves with instance.
    if (!instance) {
        instance = ref<BoardManager>();
    } else if (instance.get() != this) {
        engine::Destroy(gameObject());
    }
}

void BoardManager::Start() {
    if (instance.get() != this) return;  // a duplicate, gone at the end of this frame
    if (!InitPreset()) {
        engine::Debug::LogError("board: no board preset (neither the profile's nor the default one)");
        return;
    }
    boardSeed_ = engine::Random::RunSeed();
    nextSafeLand = glm::vec3(boardRow / 2, 0, -(boardRow / 2));
    setRandomizerLand();
    boardRowTemp = boardRow;
    initiateSpawnSafeLand = boardLength - 3;
    boardLengthOrigin = boardLength;
    std::string problem;
    if (!ConfigurationOk(problem)) {
        engine::Debug::LogError("board: " + problem + "; no board is generated");
        return;
    }
    ready_ = true;
    // The character starts on the path's first cell, the middle of the first row.
    route_.Begin(static_cast<int>(nextSafeLand.x), static_cast<int>(nextSafeLand.z));
    InitBoard();

    engine::Ref<BoardManager> self = ref<BoardManager>();
    RunOptions::Get().dumpBoard = [self](std::string& text, std::string& error) {
        if (!self) {
            error = "the board is gone";
            return false;
        }
        text = self->BoardDumpText();
        return true;
    };
    for (int i = 0; i < RunOptions::Get().growRows; ++i) DestroyAndSpawnNewLand();
}

void BoardManager::OnDestroy() {
    // A duplicate must not clear the slot or the dump hook of the live board.
    if (instance.get() != this) return;
    instance.reset();
    if (ready_) RunOptions::Get().dumpBoard = nullptr;
}

// Reports the first problem found; problem must come in empty, because its emptiness is the
// result. Obstacle, coin, armor and bird templates are wanted only where their priority is above
// 0. The slippery and enemy lists need index 0 for left and index 1 for right, which the placing
// code uses directly.
bool BoardManager::ConfigurationOk(std::string& problem) const {
    auto filled = [](const std::vector<engine::Prefab>& v, size_t n) {
        return v.size() >= n &&
               std::all_of(v.begin(), v.end(), [](engine::Prefab p) { return p != nullptr; });
    };
    if (boardRow < 3)
        problem = "boardRow must be at least 3";
    else if (!filled(landPrefabs, 1))
        problem = "landPrefabs needs at least one template";
    else if (!filled(slippyPrefabs, 2))
        problem = "slippyPrefabs needs a left and a right template";
    else if (!filled(enemyLandPrefabs, 2))
        problem = "enemyLandPrefabs needs a left and a right template";
    else if (!filled(treePrefabs, 1))
        problem = "treePrefabs needs at least one template";
    else if (!filled(enemyPrefabs, 1))
        problem = "enemyPrefabs needs at least one template";
    else if (obstacleStaticPriority > 0.0f &&
             (obstacleStaticPrefabs.empty() ||
              std::any_of(obstacleStaticPrefabs.begin(), obstacleStaticPrefabs.end(),
                          [](const Obstacle& o) { return o.prefab == nullptr; })))
        problem = "the preset's obstacles need a template each";
    else if (coinPriority > 0.0f && !coinPrefab)
        problem = "coinPrefab is missing";
    else if (armorPriority > 0.0f && !armorPrefab)
        problem = "armorPrefab is missing";
    else if (birdPriority > 0.0f && !birdPrefab)
        problem = "birdPrefab is missing";
    return problem.empty();
}

// ---------------------------------------------------------------- preset
bool BoardManager::InitPreset() {
    std::shared_ptr<const BoardPreset> preset;
    if (GlobalManager* gm = GlobalManager::Instance.get()) preset = gm->boardPreset;
    if (!preset) preset = DefaultBoardPreset();
    if (!preset) return false;
    InitPreset(*preset);
    return true;
}

// The land priorities are weights, compared with a roll up to their sum. Those of coin, armor and
// bird are chances against a roll from 0 to 1, so 0.3 means about 30 percent.
void BoardManager::InitPreset(const BoardPreset& p) {
    safeLandPriority = p.safeLandPriority;
    slippyLandActive = p.slippyLandActive;
    slippyLandPriority = p.slippyLandPriority;
    enemyLandActive = p.enemyLandActive;
    enemyLandPriority = p.enemyLandPriority;
    treePriority = p.treePriority;
    obstacleStaticPriority = p.obstacleStaticPriority;
    obstacleStaticPrefabs = p.obstacles;
    coinPriority = p.coinPriority;
    armorPriority = p.armorPriority;
    birdPriority = p.birdPriority;
}

void BoardManager::setRandomizerLand() {
    if (!landPrefabs.empty()) randomizerForLand += safeLandPriority;
    if (slippyLandActive) randomizerForLand += slippyLandPriority;
    if (enemyLandActive) randomizerForLand += enemyLandPriority;
    if (!treePrefabs.empty()) randomizerForLand += treePriority;
    if (!obstacleStaticPrefabs.empty()) randomizerForLand += obstacleStaticPriority;
}

engine::Prefab BoardManager::obstacleChoice() {
    if (obstacleStaticPrefabs.empty()) return nullptr;
    float v = draw_.Range(0.0f, 1.0f);
    std::vector<const Obstacle*> likely;
    for (const Obstacle& o : obstacleStaticPrefabs)
        if (o.priority >= v) likely.push_back(&o);
    if (!likely.empty())
        return likely[static_cast<size_t>(draw_.Range(0, static_cast<int>(likely.size())))]->prefab;
    return obstacleStaticPrefabs[static_cast<size_t>(
                                     draw_.Range(0, static_cast<int>(obstacleStaticPrefabs.size())))]
        .prefab;
}

// ---------------------------------------------------------------- generation
void BoardManager::InitBoard() {
    engine::World& world = *engine::World::Current();
    if (!landGrup) {
        engine::GameObject& g = world.CreateGameObject("landGroup");
        landGrup = engine::Ref<engine::Transform>(&g.transform(), g.ref().token());
    }
    if (boardLength < 1 || !ready_) return;
    do {
        draw_ = RowStream(boardSeed_, -numberRow);
        engine::GameObject& group = world.CreateGameObject(RowGroupName(numberRow));
        rows_.push_back(RowRecord{numberRow, group.ref(), {}});
        rows_.back().cells.reserve(static_cast<size_t>(boardRowTemp));
        for (int i = 0; i < boardRowTemp; ++i) {
            BuildCell(i);
            ++indexForIdLand;
            x += 1;
            z -= 1;
        }
        KeepWayThrough(rows_.back());
        BuildRow(rows_.back(), group.transform());
        if (!hasSearchingSafeLand) nextSafeLand = SearchingForSafeLand(nextSafeLand, group.transform());

        numberRow -= 1;
        x -= boardRowTemp;
        z += boardRowTemp;
        if (tooglePosXandY) {
            z += 1;
            boardRowTemp = boardRow;
        } else {
            x += 1;
            boardRowTemp = boardRow - 1;
        }
        group.transform().SetParent(landGrup.get(), true);
        tooglePosXandY = !tooglePosXandY;
        boardLength -= 1;
        enemyLandChain -= 1;

        if (enemyLandChain < 1 && !isEnemyCreated) {
            // The lane is finished: its vehicle starts on the next row's first cell and moves onto
            // the lane by itself. No lane ever continues at (x + 1, 0, 0), a cell already behind.
            nextEnemyLand = glm::vec3(x + 1, 0, 0);
            // A lane cut short after its first cell leaves its vehicle nowhere to drive: it would
            // stand on that cell all run long, a wall on any route through it. Such a lane stays an
            // empty bit of road; its vehicle, given no cells, removes itself before its first frame.
            if (enemyLandPath.size() == 1) enemyLandPath.clear();
            engine::Prefab tpl =
                enemyPrefabs[static_cast<size_t>(draw_.Range(0, static_cast<int>(enemyPrefabs.size())))];
            engine::GameObject& enemy =
                world.Instantiate(*tpl, glm::vec3(x, y, z), kNoRotation, landGrup.get());
            if (Enemy* e = enemy.GetComponent<Enemy>()) e->pathWalk = enemyLandPath;
            KeepEnemy(enemy);
            enemy.transform().SetParent(&group.transform(), true);
            isEnemyCreated = true;
        }
    } while (boardLength >= 1);
}

engine::Prefab BoardManager::PickLand() {
    return landPrefabs[static_cast<size_t>(draw_.Range(0, static_cast<int>(landPrefabs.size())))];
}

int BoardManager::SlippyIndex(int i, bool continuing) {
    // A chain must not run off the strip: in a full row its first cell can only lead left and its
    // last only right. A chain already running in a short row may go either way.
    bool full = boardRowTemp == boardRow;
    if (!continuing || full) {
        if (i == 0) return 0;
        if (i == boardRowTemp - 1) return 1;
    }
    return draw_.Range(0, static_cast<int>(slippyPrefabs.size()));
}

glm::vec3 BoardManager::CarriedCell(const char* kind) const {
    return IsLeftKind(kind) ? glm::vec3(x + 1, y, z) : glm::vec3(x, y, z + 1);
}

engine::RandomSource BoardManager::RowStream(uint64_t seed, int row) {
    // splitmix64 finalisers: neighbouring rows and neighbouring seeds start far apart.
    auto mix = [](uint64_t z) {
        z += 0x9E3779B97F4A7C15ULL;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    };
    constexpr uint64_t kBoardSequence = 505u;  // apart from the run's and the other purposes' sequences
    return engine::RandomSource(mix(mix(seed) + static_cast<uint64_t>(static_cast<uint32_t>(row))),
                                kBoardSequence);
}

// The numbers run together without separators: 12, 0 and -3 give 120-3. Three 32-bit ints take at
// most 33 characters, so the buffer of 40 is enough.
std::string BoardManager::CellKey(int cx, int cy, int cz) {
    char buf[40];
    char* end = buf + sizeof buf;
    char* at = std::to_chars(buf, end, cx).ptr;
    at = std::to_chars(at, end, cy).ptr;
    at = std::to_chars(at, end, cz).ptr;
    return std::string(buf, at);
}

void BoardManager::PlaceLand(engine::Prefab tpl, const char* kind, CellRecord& rec) {
    const LandKind k = LandKindOf(kind);
    if (!dictLand.Add(x, y, z, k))
        engine::Debug::LogError("board: cell " + CellKey(x, y, z) + " was generated twice");
    idLandList.push_back(k);
    rec.kind = kind;
    rec.prefab = tpl;
    rec.tile = tpl->name();
    rec.trap = TrapOf(tpl);
}

// Searches a template's parts once and keeps the answer, so later tiles of that template cost one
// lookup. An empty name means no trap; PlacePickup and the dump rely on that.
const std::string& BoardManager::TrapOf(engine::Prefab tpl) {
    auto it = trapOf_.find(tpl);
    if (it != trapOf_.end()) return it->second;
    std::string name;
    if (auto* t = tpl->GetComponentInChildren<TrapController>(true); t && t->trapType != TrapType::TRAP_NONE)
        name = TrapTypeName(t->trapType);
    return trapOf_.emplace(tpl, std::move(name)).first->second;
}

namespace {
bool CarriesObstacle(const engine::GameObject& obj) {
    if (obj.CompareTag(tags::kObstacle)) return true;
    for (const engine::Transform* child : obj.transform().children())
        if (CarriesObstacle(child->gameObject())) return true;
    return false;
}
}  // namespace

PlainRoute::Footing BoardManager::FootingOf(engine::Prefab tpl) {
    auto it = footingOf_.find(tpl);
    if (it != footingOf_.end()) return it->second;
    // Whatever the obstacle probe meets bumps a hop and stops a glide; a trap acts on a landing.
    PlainRoute::Footing f = !TrapOf(tpl).empty()    ? PlainRoute::Footing::Trap
                            : CarriesObstacle(*tpl) ? PlainRoute::Footing::Blocked
                                                    : PlainRoute::Footing::Ground;
    return footingOf_.emplace(tpl, f).first->second;
}

void BoardManager::PlacePickup(float coinRoll, float armorRoll, CellRecord& rec) {
    // A coin on a tile that kills or grabs whoever lands there is a lure, not a reward.
    if (!rec.trap.empty()) return;
    if (coinRoll <= coinPriority) {
        if (coinPrefab) rec.pickup = Pickup::Coin;
    } else if (armorRoll <= armorPriority) {
        if (armorPrefab) rec.pickup = Pickup::Armor;
    }
}

void BoardManager::BuildRow(const RowRecord& row, engine::Transform& group) {
    engine::World& world = *engine::World::Current();
    for (const CellRecord& c : row.cells) {
        const glm::vec3 at(c.x, y, c.z);
        engine::GameObject& land = world.Instantiate(*c.prefab, at, kNoRotation, &group);
        if (c.pickup == Pickup::Coin) world.Instantiate(*coinPrefab, at, kNoRotation, &land.transform());
        if (c.pickup == Pickup::Armor) world.Instantiate(*armorPrefab, at, kNoRotation, &land.transform());
        if (c.bird) world.Instantiate(*birdPrefab, at + glm::vec3(0, 1, 0), kNoRotation, &land.transform());
        if (auto* ice = land.GetComponent<Slippery>()) {
            // Where its chain goes, and whether it goes on from here.
            ice->direction = IsLeftKind(c.kind.c_str()) ? glm::vec3(1, 0, 0) : glm::vec3(0, 0, 1);
            ice->carriesOn = c.glides;
        }
    }
}

void BoardManager::KeepWayThrough(RowRecord& row) {
    std::vector<PlainRoute::Cell> cells;
    cells.reserve(row.cells.size());
    int path = static_cast<int>(row.cells.size()) / 2;
    for (const CellRecord& c : row.cells) {
        if (c.path) path = static_cast<int>(cells.size());
        cells.push_back({c.x, c.z, FootingOf(c.prefab), c.glides, IsLeftKind(c.kind.c_str())});
    }
    if (route_.Advance(cells)) return;
    // No route reaches this row. Clear the cell nearest the path that a route leads to: a rock or a
    // tree a hop bumps into, or a trap a hop or a glide would land on.
    const std::vector<int> open = route_.Openings(cells, path);
    if (open.empty()) {
        engine::Debug::LogError("board: no way through row " + std::to_string(-row.number));
        return;
    }
    const size_t i = static_cast<size_t>(open.front());
    CellRecord& c = row.cells[i];
    c.kind = land::kSafe;
    c.prefab = PickLand();
    c.tile = c.prefab->name();
    c.trap.clear();
    c.pickup = Pickup::None;
    c.bird = false;
    c.glides = false;
    c.cleared = true;
    dictLand.Change(c.x, y, c.z, LandKind::Safe);
    idLandList[idLandList.size() - row.cells.size() + i] = LandKind::Safe;
    cells[i].footing = FootingOf(c.prefab);
    cells[i].glides = false;
    ++cellsCleared_;
    if (!route_.Advance(cells))
        engine::Debug::LogError("board: row " + std::to_string(-row.number) + " stays shut");
}

void BoardManager::BuildCell(int i) {
    CellRecord rec;
    rec.x = x;
    rec.z = z;
    rec.path = SameCell(nextSafeLand, x, z);
    float coinRoll = draw_.Range(0.0f, 1.0f);
    float armorRoll = draw_.Range(0.0f, 1.0f);

    if (boardLength >= initiateSpawnSafeLand) {
        // The first rows give the character room to start: plain land, nothing on it.
        PlaceLand(PickLand(), land::kSafe, rec);
    } else if (rec.path) {
        BuildPathCell(i, coinRoll, armorRoll, rec);
    } else {
        float r = draw_.Range(0.0f, randomizerForLand);
        const float s1 = safeLandPriority;
        const float s2 = s1 + slippyLandPriority;
        const float s3 = s2 + enemyLandPriority;
        const float s4 = s3 + treePriority;
        const float s5 = s4 + obstacleStaticPriority;

        if (SameCell(nextSlippyLand, x, z)) {
            if (slippyLandChainNotSafe <= 0) slippyLandChainNotSafe = draw_.Range(3, 6);
            int k = SlippyIndex(i, true);
            const char* kind = k != 0 ? land::kSlippyRight : land::kSlippyLeft;
            PlaceLand(slippyPrefabs[static_cast<size_t>(k)], kind, rec);
            nextSlippyLand = CarriedCell(kind);
            slippyLandChainNotSafe -= 1;
            if (slippyLandChainNotSafe == 1) nextSlippyLand = glm::vec3(0.0f);  // never generated again
            rec.glides = nextSlippyLand == CarriedCell(kind);
        } else if (SameCell(nextEnemyLand, x, z)) {
            int d = draw_.Range(0, 2);
            if (enemyLandChain <= 0) enemyLandChain = draw_.Range(4, 8);
            int k = i == 0 ? 0 : (i == boardRowTemp - 1 ? 1 : d);
            const char* kind = k == 1 ? land::kEnemyRight : land::kEnemyLeft;
            PlaceLand(enemyLandPrefabs[static_cast<size_t>(k)], kind, rec);
            nextEnemyLand = CarriedCell(kind);
            enemyLandPath.emplace_back(x, y, z);
        } else if (r <= s1) {
            PlaceLand(PickLand(), land::kSafe, rec);
            if (draw_.Range(0.0f, 1.0f) <= birdPriority && birdPrefab) rec.bird = true;
        } else if (r <= s2 && slippyLandChainNotSafe <= 0) {
            slippyLandChainNotSafe = draw_.Range(3, 6);
            int k = SlippyIndex(i, false);
            const char* kind = k != 0 ? land::kSlippyRight : land::kSlippyLeft;
            PlaceLand(slippyPrefabs[static_cast<size_t>(k)], kind, rec);
            nextSlippyLand = CarriedCell(kind);
            slippyLandChainNotSafe -= 2;
            rec.glides = true;
        } else if (r <= s3 && enemyLandChain <= 0) {
            int d = draw_.Range(0, 2);
            isEnemyCreated = false;
            enemyLandPath.clear();
            enemyLandChain = draw_.Range(4, 8);
            int k = i == 0 ? 0 : (i == boardRowTemp - 1 ? 1 : d);
            const char* kind = k == 1 ? land::kEnemyRight : land::kEnemyLeft;
            PlaceLand(enemyLandPrefabs[static_cast<size_t>(k)], kind, rec);
            nextEnemyLand = CarriedCell(kind);
            enemyLandPath.emplace_back(x, y, z);
        } else if (r <= s4) {
            // A tree never blocks the cell a slippery chain or a lane of the previous row leads to.
            // (This slot never lands on the safe path: the place for whatever kills at once.)
            LandKind left = KindAt(x - 1, y, z);
            LandKind right = KindAt(x, y, z - 1);
            if (IsLeftKind(left) || IsRightKind(right))
                PlaceLand(PickLand(), land::kSafe, rec);
            else
                PlaceLand(
                    treePrefabs[static_cast<size_t>(draw_.Range(0, static_cast<int>(treePrefabs.size())))],
                    land::kTree, rec);
        } else if (r <= s5) {
            engine::Prefab tpl = obstacleChoice();
            PlaceLand(tpl ? tpl : PickLand(), tpl ? land::kObstacle : land::kSafe, rec);
        } else {
            PlaceLand(PickLand(), land::kSafe, rec);
        }
        // Decided by the roll: a cell of the tree band stays bare even where the tree rule made it land.
        rec.treeBand = s3 <= r && r <= s4;
        if (!rec.treeBand) PlacePickup(coinRoll, armorRoll, rec);
    }
    rows_.back().cells.push_back(std::move(rec));
}

void BoardManager::BuildPathCell(int i, float coinRoll, float armorRoll, CellRecord& rec) {
    // Only what a quick player survives may stand on the path: plain land, slippery land whose
    // chain carries on along the path, and now and then an obstacle to hop around.
    float r = draw_.Range(0.0f, safeLandPriority + slippyLandPriority + obstacleStaticPriority);
    if (slippyLandChain < 1) {
        if (r <= safeLandPriority) {
            PlaceLand(PickLand(), land::kSafe, rec);
        } else if (r <= safeLandPriority + slippyLandPriority) {
            slippyLandChain = draw_.Range(3, 6);
            int k = SlippyIndex(i, false);
            const char* kind = k != 0 ? land::kSlippyRight : land::kSlippyLeft;
            PlaceLand(slippyPrefabs[static_cast<size_t>(k)], kind, rec);
            nextSafeLand = CarriedCell(kind);
            slippyLandChain -= 1;
            hasSearchingSafeLand = true;
            rec.glides = true;
        } else if (r <= safeLandPriority + slippyLandPriority + obstacleStaticPriority) {
            engine::Prefab tpl = obstacleChoice();
            PlaceLand(tpl ? tpl : PickLand(), tpl ? land::kObstacle : land::kSafe, rec);
        } else {
            PlaceLand(PickLand(), land::kSafe, rec);
        }
    } else {
        int k = SlippyIndex(i, true);
        const char* kind = k != 0 ? land::kSlippyRight : land::kSlippyLeft;
        PlaceLand(slippyPrefabs[static_cast<size_t>(k)], kind, rec);
        // The path runs on along the chain to its last cell, which holds: the search goes on from there.
        rec.glides = slippyLandChain >= 2;
        if (slippyLandChain >= 2) nextSafeLand = CarriedCell(kind);  // the last cell hands over to the search
        slippyLandChain -= 1;
        if (slippyLandChain <= 0) hasSearchingSafeLand = false;
    }
    PlacePickup(coinRoll, armorRoll, rec);
}

// ---------------------------------------------------------------- safe path
glm::vec3 BoardManager::SearchingForSafeLand(const glm::vec3& current, engine::Transform& rowGroup) {
    // Returns the neighbour of current in the next row. The child count tells a full row from a
    // short one, and in a short row both steps stay on the strip.
    int n = rowGroup.childCount();
    if (n == 0) return current;
    glm::vec3 first = rowGroup.GetChild(0)->position();
    glm::vec3 last = rowGroup.GetChild(n - 1)->position();
    // At the ends of a full row only one step stays on the strip.
    if (n == boardRow && current == first) return glm::vec3(current.x + 1, current.y, current.z);
    if (n == boardRow && current == last) return glm::vec3(current.x, current.y, current.z + 1);
    return SetForNextSafeLand(current, rowGroup);
}

glm::vec3 BoardManager::SetForNextSafeLand(const glm::vec3& current, engine::Transform& rowGroup) {
    int n = rowGroup.childCount();
    glm::vec3 m = rowGroup.GetChild(std::max(0, n / 2 - 1))->position();
    float mx = m.x + (n % 2 == 1 ? 1.0f : 0.0f);
    float mz = m.z;
    // Drift back toward the middle of the strip: 3 in 4 steps lead inward, the middle steps left.
    int k;
    if (current.x > mx)
        k = draw_.Range(2, 6);
    else if (current.z > mz)
        k = draw_.Range(0, 4);
    else
        k = draw_.Range(1, 3);
    if (k < 3) return glm::vec3(current.x + 1, current.y, current.z);
    return glm::vec3(current.x, current.y, current.z + 1);
}

// ---------------------------------------------------------------- recycling
void BoardManager::CollectRenderers(engine::GameObject& obj) {
    // An exact type test: much cheaper than a cast search over every part of the row, once a hop.
    for (const auto& c : obj.components())
        if (c->alive() && typeid(*c) == typeid(engine::MeshRenderer))
            meshRendererLand.push_back(
                static_cast<engine::MeshRenderer*>(c.get())->ref<engine::MeshRenderer>());
    // Goes down the whole subtree and only appends, so the caller has to clear the list first.
    for (engine::Transform* child : obj.transform().children()) CollectRenderers(child->gameObject());
}

void BoardManager::KeepEnemy(engine::GameObject& enemy) {
    // Vehicles go with their rows; their entries are let go in batches, so the list stays about
    // as long as the vehicles on the board however long the run.
    if (enemyInWorldArray.size() >= enemyKeepLimit_) {
        enemyInWorldArray.erase(std::remove_if(enemyInWorldArray.begin(), enemyInWorldArray.end(),
                                               [](const engine::Ref<engine::GameObject>& e) { return !e; }),
                                enemyInWorldArray.end());
        // With 100 vehicles alive the next sweep waits for 200 entries, with 10 for 64, which
        // spreads the cost of a sweep over many additions.
        enemyKeepLimit_ = std::max<size_t>(64, 2 * enemyInWorldArray.size());
    }
    enemyInWorldArray.push_back(enemy.ref());
}

void BoardManager::DestroyAndSpawnNewLand() {
    if (!ready_) return;
    while (!rows_.empty() && !rows_.front().group) rows_.pop_front();  // rows gone some other way
    // landDestroyerIndex and numberRow both go down by one a row, so the name made from the index
    // finds the next row to retire. If no such row exists, the strip still grows and the index
    // still moves on.
    if (engine::GameObject* old = engine::Find(RowGroupName(landDestroyerIndex))) {
        meshRendererLand.clear();
        CollectRenderers(*old);
        isCreateNewLand = true;
        engine::RoutineId sink = StartCoroutine(DestroyLand(old->ref(), kSinkSeconds));
        while (!sinking_.empty() && !sinking_.front().row) sinking_.pop_front();
        // Queued oldest first. The cap below is at least 1, so the row that has just begun to sink
        // keeps its animation while older ones are finished at once.
        sinking_.push_back(SinkingRow{old->ref(), sink});
        while (sinking_.size() > std::max<size_t>(mostRowsSinking, 1)) FinishOldestSinking();
    }
    boardLength += 1;
    InitBoard();
    landDestroyerIndex -= 1;
}

// Over 0.5 s a row drops about 2.5 units, as its speed grows evenly from 0 to 10. The Ref is
// tested again after each wait, because the row can be destroyed between two frames.
engine::Routine BoardManager::DestroyLand(engine::Ref<engine::GameObject> land, float time) {
    float t = 0.0f;
    while (t < time) {
        if (!land) co_return;
        float dt = engine::Time::deltaTime();
        t += dt;
        // Sinks ever faster, from standing still to 10 units a second.
        land->transform().Translate(glm::vec3(0.0f, -(t / time) * 10.0f * dt, 0.0f));
        co_await engine::NextFrame();
    }
    if (land) {
        engine::Destroy(*land);
        ForgetRow(land.get());
    }
    isCreateNewLand = false;
}

void BoardManager::ForgetRow(const engine::GameObject* gone) {
    // Rows sink oldest first: the record is nearly always the first one.
    auto it =
        std::find_if(rows_.begin(), rows_.end(), [gone](const RowRecord& r) { return r.group == gone; });
    if (it != rows_.end()) rows_.erase(it);
}

// Keeps the number of sinking rows bounded when steps come faster than rows sink. The order
// matters: the entry is moved out before the pop destroys it, the coroutine stops before its row
// goes, and ForgetRow compares while the Ref still points to the row. If FreeDestroyed returns
// false, the counter stays at 256 or more and the next call tries again.
void BoardManager::FinishOldestSinking() {
    SinkingRow oldest = std::move(sinking_.front());
    sinking_.pop_front();
    if (!oldest.row) return;
    StopCoroutine(oldest.routine);
    ForgetRow(oldest.row.get());
    engine::DestroyImmediate(*oldest.row);
    // Inside the board's Start (where --grow runs) the world can free the rows at once.
    if (++goneEarly_ >= 256 && engine::World::Current()->FreeDestroyed()) goneEarly_ = 0;
}

// ---------------------------------------------------------------- dump
nlohmann::ordered_json BoardManager::RowJson(const RowRecord& row) {
    using nlohmann::ordered_json;
    ordered_json cells = ordered_json::array();
    for (const CellRecord& c : row.cells) {
        ordered_json pickup = nullptr;
        if (c.pickup == Pickup::Coin) pickup = "coin";
        if (c.pickup == Pickup::Armor) pickup = "armor";
        ordered_json cell = ordered_json::object();
        cell["x"] = c.x;
        cell["z"] = c.z;
        cell["kind"] = c.kind;
        cell["pickup"] = std::move(pickup);
        cell["bird"] = c.bird;
        cell["path"] = c.path;
        cell["tile"] = c.tile;
        cell["trap"] = c.trap.empty() ? ordered_json(nullptr) : ordered_json(c.trap);
        cell["glide"] = c.glides;
        cells.push_back(std::move(cell));
    }
    ordered_json r = ordered_json::object();
    r["name"] = RowGroupName(row.number);
    r["cells"] = std::move(cells);
    return r;
}

nlohmann::ordered_json BoardManager::DumpBoard() const {
    using nlohmann::ordered_json;
    ordered_json rowsJson = ordered_json::array();
    for (const RowRecord& row : rows_)
        if (row.group) rowsJson.push_back(RowJson(row));
    ordered_json out = ordered_json::object();
    out["boardRow"] = boardRow;
    out["rows"] = std::move(rowsJson);
    return out;
}

// Writes the outer frame by hand and leaves quoting and numbers to dump(). The comma goes before
// each element but the first, so empty lists and last elements stay valid JSON.
std::string BoardManager::BoardDumpText() const {
    // One cell a line: small enough to diff by eye, still plain JSON.
    std::ostringstream out;
    nlohmann::ordered_json board = DumpBoard();
    out << "{\"boardRow\": " << board["boardRow"].dump() << ", \"rows\": [";
    const auto& rowsJson = board["rows"];
    for (size_t r = 0; r < rowsJson.size(); ++r) {
        out << (r ? "," : "") << "\n {\"name\": " << rowsJson[r]["name"].dump() << ", \"cells\": [";
        const auto& cells = rowsJson[r]["cells"];
        for (size_t c = 0; c < cells.size(); ++c) out << (c ? "," : "") << "\n  " << cells[c].dump();
        out << "]}";
    }
    out << "\n]}\n";
    return out.str();
}

}  // namespace hopper

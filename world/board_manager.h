#pragma once
// The board the character hops across: land rows along a diagonal strip, generated ahead of the
// character and sunk behind it.
//
// Geometry: cell i of a row lies at (x0 + i, 0, z0 - i); rows alternate between `boardRow` cells
// (full) and `boardRow` - 1 cells (short), every cell of row k has x + z = k, and a hop to +x (left)
// or +z (right) always lands on the next row. A safe path of one cell a row runs through the board
// and never meets an enemy lane or a tree.
//
// Every board has a way through: from the character's first cell a route of plain hops (never onto
// a trap tile, never needing armor, carried along ice as the ice carries) reaches every row. Where
// the rules lay a row that no such route reaches, one rock, tree or trap tile of that row that a
// route leads to is cleared to plain land (never a chain, a lane or a cell into a trap).
#include <deque>
#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/game_object.h"
#include "engine/instance.h"
#include "engine/random.h"
#include "engine/ref.h"
#include "engine/render.h"
#include "world/board_preset.h"
#include "world/land_record.h"
#include "world/plain_route.h"

namespace hopper {

// Land kinds, as recorded for every generated cell.
namespace land {
inline constexpr const char* kSafe = "safe";
inline constexpr const char* kSlippyLeft = "slippy-left";
inline constexpr const char* kSlippyRight = "slippy-right";
inline constexpr const char* kEnemyLeft = "enemy-left";
inline constexpr const char* kEnemyRight = "enemy-right";
inline constexpr const char* kTree = "tree";
inline constexpr const char* kObstacle = "obstacle";
}  // namespace land

class BoardManager : public engine::Behaviour<BoardManager> {
public:
    static engine::InstanceRef<BoardManager> instance;

    int boardLength = 0;
    int boardLengthOrigin = 0;
    int boardRow = 0;
    int boardRowTemp = 0;
    std::vector<engine::Prefab> landPrefabs;
    std::vector<engine::Prefab> slippyPrefabs;
    std::vector<engine::Prefab> treePrefabs;
    std::vector<Obstacle> obstacleStaticPrefabs;
    std::vector<engine::Prefab> enemyLandPrefabs;
    std::vector<engine::Prefab> enemyPrefabs;
    std::vector<engine::Ref<engine::GameObject>> enemyInWorldArray;
    engine::Prefab coinPrefab = nullptr;
    engine::Prefab armorPrefab = nullptr;
    engine::Prefab birdPrefab = nullptr;
    float safeLandPriority = 0.0f;
    bool slippyLandActive = false;
    float slippyLandPriority = 0.0f;
    bool enemyLandActive = false;
    float enemyLandPriority = 0.0f;
    float treePriority = 0.0f;
    float obstacleStaticPriority = 0.0f;
    float coinPriority = 0.0f;
    float armorPriority = 0.0f;
    float birdPriority = 0.0f;
    int slippyLandChain = 0;
    int slippyLandChainNotSafe = 0;
    int enemyLandChain = 0;
    std::vector<glm::vec3> enemyLandPath;
    float randomizerForLand = 0.0f;
    int initiateSpawnSafeLand = 0;
    glm::vec3 nextSafeLand{0.0f};
    glm::vec3 nextSlippyLand{0.0f};
    glm::vec3 nextEnemyLand{0.0f};
    bool hasSearchingSafeLand = false;
    LandRecord dictLand;               // every cell generated this run, by position
    std::vector<LandKind> idLandList;  // the same, in generation order
    int indexForIdLand = 0;
    int x = 0, y = 0, z = 0;
    int numberRow = 0;
    bool tooglePosXandY = false;
    engine::Ref<engine::Transform> landGrup;
    int landDestroyerIndex = 1;
    bool isCreateNewLand = false;
    std::vector<engine::Ref<engine::MeshRenderer>> meshRendererLand;
    bool isEnemyCreated = false;
    // Rows sinking at once, at most. Hops come far slower than a row sinks, but --grow makes thousands
    // in one go: past this many, the oldest sinking row is gone at once, so a long grow stays small.
    size_t mostRowsSinking = 1024;

    // ---- what a generated row looked like (the headless runner's board dump, tests)
    enum class Pickup { None, Coin, Armor };
    struct CellRecord {
        int x = 0, z = 0;
        std::string kind;
        Pickup pickup = Pickup::None;
        bool bird = false;
        bool path = false;                // the safe path runs through this cell
        bool treeBand = false;            // its kind roll fell among the tree weight (never a pickup there)
        std::string tile;                 // the template the cell was cloned from
        std::string trap;                 // what its trap does ("spike", "mud", ...); empty on plain land
        bool glides = false;              // ice whose chain carries whoever lands here on to the next cell
        bool cleared = false;             // a rock, tree or trap cleared to give the board its way through
        engine::Prefab prefab = nullptr;  // the template itself
    };
    struct RowRecord {
        int number = 0;  // the row group is "RowGroup : " + number
        engine::Ref<engine::GameObject> group;
        std::vector<CellRecord> cells;
    };
    // Rows whose group still exists (sinking ones included), oldest first.
    const std::deque<RowRecord>& rows() const { return rows_; }
    nlohmann::ordered_json DumpBoard() const;
    // The live board as the runner's --dump-board text.
    std::string BoardDumpText() const;
    // One row as the dump writes it: its name and cells.
    static nlohmann::ordered_json RowJson(const RowRecord& row);
    // Cells cleared so far to keep a way through the board.
    int cellsCleared() const { return cellsCleared_; }

    // ---- generation
    void InitBoard();
    engine::Prefab obstacleChoice();
    void setRandomizerLand();
    glm::vec3 SearchingForSafeLand(const glm::vec3& current, engine::Transform& rowGroup);
    glm::vec3 SetForNextSafeLand(const glm::vec3& current, engine::Transform& rowGroup);

    // ---- set-up and recycling
    // Copies the profile's preset (or, without a profile, the default one); false when there is none.
    bool InitPreset();
    void InitPreset(const BoardPreset& preset);
    // After every completed forward hop: the oldest row whose turn has come sinks, one row is added.
    void DestroyAndSpawnNewLand();
    engine::Routine DestroyLand(engine::Ref<engine::GameObject> land, float time);

    static std::string RowGroupName(int number) { return "RowGroup : " + std::to_string(number); }
    // The draws of row `row` (0 for the first) on the board of run seed `seed`. Each row draws from
    // a stream of its own that nothing else touches, so a row is the same whatever the player does
    // and whenever: vehicles, traps and birds draw from the run's other streams.
    static engine::RandomSource RowStream(uint64_t seed, int row);
    // The decimal x, y and z run together: the key of (3, 0, -2) is "30-2".
    static std::string CellKey(int cx, int cy, int cz);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Records a new vehicle in enemyInWorldArray, letting go of the ones gone meanwhile.
    void KeepEnemy(engine::GameObject& enemy);
    size_t enemyKeepLimit_ = 64;

    // Decides the cell at the cursor; i is its index in the row being generated. Nothing is cloned
    // until the whole row is decided (BuildRow).
    void BuildCell(int i);
    void BuildPathCell(int i, float coinRoll, float armorRoll, CellRecord& rec);
    // Gives the cell at the cursor a land template and records its kind.
    void PlaceLand(engine::Prefab tpl, const char* kind, CellRecord& rec);
    void PlacePickup(float coinRoll, float armorRoll, CellRecord& rec);
    // Clones the decided row under its group: land, pickups, birds, and where each ice cell leads.
    void BuildRow(const RowRecord& row, engine::Transform& group);
    // Offers the decided row to the way through; clears a cell of it when no route reaches it.
    void KeepWayThrough(RowRecord& row);
    engine::Prefab PickLand();
    // Slippery template and kind for the cell; `continuing` applies the continuation rule.
    int SlippyIndex(int i, bool continuing);
    glm::vec3 CarriedCell(const char* kind) const;
    LandKind KindAt(int cx, int cy, int cz) const { return dictLand.At(cx, cy, cz); }
    bool ConfigurationOk(std::string& problem) const;
    void CollectRenderers(engine::GameObject& obj);
    // The trap a land template carries ("spike", ...), or empty; looked up once per template.
    const std::string& TrapOf(engine::Prefab tpl);
    // What a landing finds on a template's cell; looked up once per template.
    PlainRoute::Footing FootingOf(engine::Prefab tpl);

    std::unordered_map<engine::Prefab, std::string> trapOf_;
    std::unordered_map<engine::Prefab, PlainRoute::Footing> footingOf_;
    PlainRoute route_;
    int cellsCleared_ = 0;

    uint64_t boardSeed_ = 0;     // the run's seed, read at set-up
    engine::RandomSource draw_;  // the stream of the row being generated

    // The oldest sinking row goes at once; its memory is freed every so many rows.
    void FinishOldestSinking();
    void ForgetRow(const engine::GameObject* group);

    struct SinkingRow {
        engine::Ref<engine::GameObject> row;
        engine::RoutineId routine = 0;
    };
    std::deque<SinkingRow> sinking_;  // oldest first
    size_t goneEarly_ = 0;            // rows gone early since memory was last freed

    std::deque<RowRecord> rows_;
    bool ready_ = false;  // set up and correctly configured
};

}  // namespace hopper

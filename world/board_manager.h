#pragma once
// The board the character hops across: land rows along a diagonal strip, generated ahead of the
// character and sunk behind it.
//
// Geometry: cell i of a row lies at (x0 + i, 0, z0 - i); rows alternate between `boardRow` cells
// (full) and `boardRow` - 1 cells (short), every cell of row k has x + z = k, and a hop to +x (left)
// or +z (right) always lands on the next row. A safe path of one cell a row runs through the board
// and never meets an enemy lane or a tree.
#include <deque>
#include <glm/vec3.hpp>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/game_object.h"
#include "engine/instance.h"
#include "engine/ref.h"
#include "engine/render.h"
#include "world/board_preset.h"
#include "world/land_record.h"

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
    engine::Prefab particleHitSpikePrefab = nullptr;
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
        bool path = false;      // the safe path runs through this cell
        bool treeBand = false;  // its kind roll fell among the tree weight (never a pickup there)
        std::string tile;       // the template the cell was cloned from
        std::string trap;       // what its trap does ("spike", "mud", ...); empty on plain land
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
    // The decimal x, y and z run together: the key of (3, 0, -2) is "30-2".
    static std::string CellKey(int cx, int cy, int cz);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    // Records a new vehicle in enemyInWorldArray, letting go of the ones gone meanwhile.
    void KeepEnemy(engine::GameObject& enemy);
    size_t enemyKeepLimit_ = 64;

    // One cell at the cursor; i is its index in the row being generated.
    void BuildCell(int i, engine::Transform& rowGroup);
    void BuildPathCell(int i, float coinRoll, float armorRoll, engine::Transform& rowGroup, CellRecord& rec);
    // Clones a land template at the cursor under the row group and records its kind.
    engine::GameObject& PlaceLand(engine::Prefab tpl, const char* kind, engine::Transform& rowGroup,
                                  CellRecord& rec);
    void PlacePickup(engine::GameObject& land, float coinRoll, float armorRoll, CellRecord& rec);
    engine::Prefab PickLand();
    // Slippery template and kind for the cell; `continuing` applies the continuation rule.
    int SlippyIndex(int i, bool continuing);
    glm::vec3 CarriedCell(const char* kind) const;
    LandKind KindAt(int cx, int cy, int cz) const { return dictLand.At(cx, cy, cz); }
    bool ConfigurationOk(std::string& problem) const;
    void CollectRenderers(engine::GameObject& obj);
    // Tells a slippery cell where its chain goes and whether it goes on from there.
    static void Slide(engine::GameObject& land, const char* kind, bool carriesOn);
    // The trap a land template carries ("spike", ...), or empty; looked up once per template.
    const std::string& TrapOf(engine::Prefab tpl);

    std::unordered_map<engine::Prefab, std::string> trapOf_;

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

#pragma once
// Ghosts: earlier runs on the board the player is on, raced as see-through figures. Each one is its
// run played again from its replay, one frame for every frame of the player's, in a world of its
// own: nothing of it is on the player's board, so it never collides, blocks, scores or makes a
// sound. It sets off on its first hop when the player sets off on theirs, so the two start level.
//
// On today's board: the player's best run on it and, once fetched, the day's leading run. On a
// board played again from a watched run: that run, and the player's best there this session. The
// "Ghosts" setting turns them all off.
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/mesh.h"
#include "replay/replay.h"

namespace hopper {

// One earlier run stepped beside the player's (the run simulation makes them).
class GhostRun {
public:
    // A model of the figure where the run has it, in world space.
    struct Part {
        engine::MeshPtr mesh;
        glm::vec3 position{0.0f};
        glm::quat rotation{1, 0, 0, 0};
        glm::vec3 scale{1.0f};
    };
    virtual ~GhostRun() = default;
    // One run frame.
    virtual void Step() = 0;
    // The run frame reached (the run's own count: 1 after the first frame).
    virtual int runFrame() const = 0;
    // The run has ended (its death show may still be playing).
    virtual bool over() const = 0;
    // Where the run's player stands now, and its figure's models; nothing once the figure is gone.
    virtual std::optional<glm::vec3> position() const = 0;
    virtual void Figure(std::vector<Part>& parts) const = 0;
};
using GhostRunMaker = std::function<std::unique_ptr<GhostRun>(const replay::Replay&)>;

enum class GhostKind { Yours, Leader, Rival };

struct GhostChoice {
    replay::Replay run;
    GhostKind kind = GhostKind::Yours;
    std::string player;  // whose run, as the boards name them
};

// What a run could race: every candidate is raced only when it was played on this very board (its
// seed), by the rules of this game (its version, the board's width).
struct GhostCandidates {
    uint64_t seed = 0;   // the board of the run about to start
    int boardWidth = 7;  // its width
    std::optional<replay::Replay> yours;
    std::optional<GhostChoice> leader;
    std::optional<GhostChoice> rival;
};
// The ghosts a run races, each run at most once (the player's own best first).
std::vector<GhostChoice> ChooseGhosts(const GhostCandidates& candidates);
// The run frame of a run's first hop (1 when it never hopped).
int FirstHop(const replay::Replay& run);

class Ghosts : public engine::Behaviour<Ghosts> {
public:
    // How see-through a ghost is drawn, and the day's leader's tint (the player's own is untinted).
    static constexpr float kOpacity = 0.45f;
    static constexpr glm::vec3 kLeaderTint{1.0f, 0.82f, 0.35f};
    // Frames a ghost is still shown after its run ended (its fall, the eagle's catch).
    static constexpr int kShownAfterEnd = 90;

    // The "Ghosts" setting (on unless turned off).
    static bool Enabled();
    static void SetEnabled(bool on);

    struct Raced {
        GhostChoice choice;
        std::unique_ptr<GhostRun> run;
        engine::Ref<engine::GameObject> figure;  // the see-through copy on the player's board
        std::vector<engine::Ref<engine::GameObject>> parts;
        int afterEnd = 0;
    };
    const std::vector<Raced>& raced() const { return raced_; }
    // Where a ghost is drawn (nothing while it is not shown).
    std::optional<glm::vec3> DrawnAt(size_t i) const;
    // Who is raced, for the HUD ("Racing your best 12 · ANN 20"); empty when no one is.
    std::string Caption() const;

    Ghosts() = default;
    // A copy of the object races nothing yet: what a run races is set up when it starts.
    Ghosts(const Ghosts& o) : Behaviour(o) {}

    void Start() override;
    void Update() override;

private:
    void Add(GhostChoice choice);
    void Draw(Raced& r);
    // Adds the leading run of today's board once its replay is in (before the player sets off).
    void LookForLeader();
    void KeepSessionBest();
    // The figure's model see-through (tinted for the day's leader), made once a model.
    engine::MeshPtr SeeThrough(const engine::MeshPtr& model, bool leader);

    std::vector<Raced> raced_;
    bool set_ = false;    // this run races ghosts at all
    bool going_ = false;  // the player has set off
    bool kept_ = false;   // the run's end was seen
    GhostCandidates candidates_;  // what this run was set up to race
    long long leaderRun_ = 0;     // the server's id of the day's leading run, asked for (0: none yet)
    std::string leaderName_;
    bool leaderAdded_ = true;  // nothing (more) to look for
    std::vector<GhostRun::Part> scratch_;
    struct Look {
        engine::MeshPtr model, ghost;
        bool leader = false;
    };
    std::vector<Look> looks_;
};

}  // namespace hopper

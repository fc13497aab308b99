/*
 * Lets a recorded run be raced as a ghost by wrapping a stepped run behind the GhostRun interface.
 * Stepping and progress go straight to that run, while anything read from its objects is fetched
 * through Inside, since they belong to the ghost's own world and not the player's.
 */
#include "replay/simulation/ghost_run.h"

#include "engine/render.h"
#include "flow/game_manager.h"
#include "player/player_controller.h"
#include "replay/simulation/simulation.h"
#include "replay/simulation/stepped_run.h"

namespace hopper::replay {
namespace {

class Ghost final : public GhostRun {
public:
    explicit Ghost(std::unique_ptr<SteppedRun> run) : run_(std::move(run)) {}

    void Step() override { run_->Step(); }
    int runFrame() const override { return run_->runFrame(); }
    bool over() const override { return run_->over(); }
    std::optional<glm::vec3> position() const override {
        // The player is looked up on every call, so no pointer outlives a step; without one there
        // is no position. The return type is spelled out because the two returns differ in type.
        return run_->Inside([]() -> std::optional<glm::vec3> {
            PlayerController* p = engine::FindObjectOfType<PlayerController>();
            if (!p) return std::nullopt;
            return p->transform().position();
        });
    }
    // Appends to `parts` without clearing it, and adds nothing when there is no player or mesh.
    // Disabled renderers and those lacking a mesh are skipped.
    void Figure(std::vector<Part>& parts) const override {
        run_->Inside([&parts] {
            PlayerController* p = engine::FindObjectOfType<PlayerController>();
            engine::GameObject* figure = p ? p->playerMesh.get() : nullptr;
            if (!figure) return;
            for (engine::MeshRenderer* r : figure->GetComponentsInChildren<engine::MeshRenderer>()) {
                auto* filter = r->enabled() ? r->GetComponent<engine::MeshFilter>() : nullptr;
                if (!filter || !filter->mesh) continue;
                const engine::Transform& t = r->transform();
                parts.push_back({filter->mesh, t.position(), t.rotation(), t.lossyScale()});
            }
        });
    }

private:
    std::unique_ptr<SteppedRun> run_;
};

}  // namespace

std::unique_ptr<GhostRun> MakeGhostRun(const Replay& run) {
    std::unique_ptr<SteppedRun> stepped = BeginRun(run);
    if (!stepped || !stepped->playable()) return nullptr;
    return std::make_unique<Ghost>(std::move(stepped));
}

}  // namespace hopper::replay

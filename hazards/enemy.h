#pragma once
// A vehicle that drives up and down one enemy lane. The board spawns one per finished lane and
// hands it the lane's cells; an enemy handed no cells (the one every board spawns after its first
// row) removes itself before its first frame.
//
// It kills a character it runs into, unless the character wears armor (then the vehicle is gone),
// honks at a character standing on the road right in front of it, drops out of sight 2.5 rows
// behind the character and removes itself once the character is 3 rows past the lane.
#include <glm/vec3.hpp>
#include <vector>

#include "engine/animation.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/render.h"
#include "engine/routine.h"

namespace hopper {

class PlayerController;  // player/player_controller.h

class Enemy : public engine::Behaviour<Enemy> {
public:
    static constexpr float kHornHeight = 1.5f;  // the horn ray runs at this height, through the figure
    static constexpr float kHornLength = 1.0f;
    static constexpr float kHideRows = 2.5f;    // rows behind the character from which it is not drawn
    static constexpr float kRemoveRows = 3.0f;  // rows the character is past the lane's last cell

    engine::Ref<engine::MeshRenderer> meshRenderer;  // the visible model (found when created)
    std::vector<glm::vec3> pathWalk;                 // the lane's cells, first lane row first
    float timeToMove = 1.0f;
    engine::Prefab hitEffect = nullptr;  // the burst thrown where it hits the character
    int indexForMove = 0;
    bool isReserve = false;
    glm::vec3 nextMove{0.0f};
    engine::Ref<PlayerController> player;
    engine::Ref<engine::Animator> anim;
    bool activateHorn = false;
    std::vector<int> indexToRemove;
    std::vector<glm::vec3> indexToRemoveVectorDebug;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(engine::Collider& other) override;

    // One step after another for the enemy's whole life.
    engine::Routine Walk();
};

}  // namespace hopper

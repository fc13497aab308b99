#pragma once
// A vehicle that drives up and down one enemy lane. The board spawns one per finished lane and
// hands it the lane's cells; an enemy handed no cells (the one every board spawns after its first
// row) removes itself before its first frame.
#include <glm/vec3.hpp>
#include <vector>

#include "engine/animation.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/render.h"

namespace hopper {

class PlayerController;  // player/player_controller.h

class Enemy : public engine::Behaviour<Enemy> {
public:
    engine::Ref<engine::MeshRenderer> meshRenderer;  // the visible model (found when created)
    std::vector<glm::vec3> pathWalk;                 // the lane's cells, first lane row first
    float timeToMove = 1.0f;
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
};

}  // namespace hopper

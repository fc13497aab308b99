#pragma once
// The eagle that takes a character who stood still too long: it sweeps in beside the character,
// screeches and is gone a second later. Its template's rotation decides where it flies.
#include <glm/vec3.hpp>

#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class Eagle : public engine::Behaviour<Eagle> {
public:
    static constexpr float kLifetime = 1.0f;

    float speed = 5.0f;                // units per second along its forward direction
    engine::Ref<engine::Transform> p;  // the character

    void Start() override;
    void Update() override;

private:
    // Its look dives on the character, takes it and climbs away while the eagle itself keeps its
    // straight line: the swoop is the model's, the flight is the eagle's.
    void Swoop();
    glm::vec3 prey_{0.0f};
    bool hasPrey_ = false;
    float age_ = 0.0f;
};

}  // namespace hopper

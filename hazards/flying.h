#pragma once
// An ambient bird perched on a cell. When the character comes close it takes off toward a point
// high above, turning to watch the character, maybe tweeting once, and is gone at height 10.
#include <glm/vec3.hpp>

#include "engine/animation.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class PlayerController;

class Flying : public engine::Behaviour<Flying> {
public:
    static constexpr float kGoneHeight = 10.0f;

    float speed = 1.5f;        // approach rate toward newPosition
    float rotateSpeed = 5.0f;  // turn rate toward the character
    glm::vec3 newPosition{0.0f};
    engine::Ref<PlayerController> player;
    engine::Ref<engine::Animation> anim;
    float rangeDistance = 0.0f;  // take-off distance, drawn at start
    float tweetChance = 0.0f;
    bool isTweet = false;

    bool isFlying() const { return isFlying_; }

    void Start() override;
    void Update() override;

private:
    bool isFlying_ = false;
};

}  // namespace hopper

#pragma once
// What a trap or an enemy shows when its animator's "Trigger" fires: mud wobbles and burps bubbles,
// a TNT fuse blinks faster and swells for as long as the trigger keeps firing, the inverse tile
// pulses with a flash, and an enemy gives a little bounce at each step. Only the look moves (lifted
// onto a child if the object draws its own model), so the game's colliders stay put.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <string>

#include "content/motion/motion_data.h"
#include "engine/animation.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/render.h"

namespace hopper {

class TriggerClip : public engine::Behaviour<TriggerClip> {
public:
    TriggerTuning tuning;
    BurstTuning bubbles;         // what a wobble burps up (none when empty)
    std::string look = "Model";  // the child that moves ("" = the object itself)

    static constexpr const char* kSpark = "FuseSpark";
    static constexpr const char* kBubbles = "Bubbles";

    int reactions() const { return reactions_; }  // reactions started so far
    bool reacting() const { return t_ >= 0.0f || burning_; }

    void Start() override;
    void Update() override;

private:
    void Rest();
    void Fuse(bool fired, float dt);

    engine::Ref<engine::Animator> anim_;
    engine::Ref<engine::GameObject> look_;
    engine::Ref<engine::GameObject> spark_;
    engine::Ref<engine::MeshRenderer> tint_;
    glm::vec3 restPosition_{0.0f}, restScale_{1.0f}, sparkScale_{1.0f};
    glm::vec4 restTint_{1.0f};
    int seen_ = 0;
    const int* fired_ = nullptr;  // the animator's count of "Trigger", looked up once at Start
    int reactions_ = 0;
    float t_ = -1.0f;  // time into the current reaction; below 0 when none
    bool burning_ = false;
    float sinceFire_ = 0.0f;
    float burn_ = 0.0f;
    float blink_ = 0.0f;
};

}  // namespace hopper

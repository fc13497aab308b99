#pragma once
// The visible hop of the character. The game moves the player object in a straight line along the
// ground and only says "isJump"; this clip, on the player object, gives the child "Character" its
// crouch, arc, stretch and landing squash (a bump against an obstacle is a lean and back), and the
// splat when the "isDie" trigger fires. It writes the figure's local height, scale and a tilt on
// top of the facing the game gives it; the player object itself is never touched.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <string>

#include "content/motion/motion_data.h"
#include "engine/animation.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class HopClip : public engine::Behaviour<HopClip> {
public:
    HopTuning tuning;                  // from the motion data (content::AddHopClip copies it in)
    std::string figure = "Character";  // the child that shows the hop
    std::string rider = "Armor";       // a child that rises and falls with it (the armor bubble)

    enum class Pose { Rest, Hop, Bump, Dead, Falling };
    Pose pose() const { return pose_; }

    void Start() override;
    void Update() override;

private:
    void Rest();
    void Tilt(const glm::quat& tilt);
    void PoseHop(float u);
    void PoseBump(float u);
    void PoseDead(float u);

    void Lift(float height);

    engine::Ref<engine::GameObject> figure_;
    engine::Ref<engine::GameObject> rider_;
    glm::vec3 riderRest_{0.0f};
    engine::Ref<engine::Animator> anim_;
    glm::vec3 restPosition_{0.0f};
    glm::vec3 restScale_{1.0f};
    glm::quat facing_{1, 0, 0, 0};   // the rotation the game last gave the figure
    glm::quat written_{1, 0, 0, 0};  // the rotation this clip last wrote
    bool tilted_ = false;
    Pose pose_ = Pose::Rest;
    bool wasJump_ = false;
    bool moved_ = false;
    float t_ = 0.0f;
    glm::vec3 from_{0.0f};  // where the player stood when the jump began
    float lastY_ = 0.0f;
    int diesSeen_ = 0;
    float tumble_ = 0.0f;
};

}  // namespace hopper

#pragma once
// Wing flaps of a bird. The bird's model is split once into a body and two wings hinged at the
// shoulders (children "WingL" and "WingR" of the model); while the bird's legacy clip "Fly" plays
// the wings open and beat, faster with the clip's speed. Perched, they rest exactly as modelled.
// A bird without a clip (the eagle) beats at its own idle speed.
#include <string>

#include "content/motion/motion_data.h"
#include "engine/animation.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace hopper {

class FlyClip : public engine::Behaviour<FlyClip> {
public:
    FlyClip() { showsOnly_ = true; }
    FlyTuning tuning;
    std::string model = "Model";  // the child that draws the bird ("" = the object itself)

    static constexpr const char* kWingLeft = "WingL";   // on the bird's +x side
    static constexpr const char* kWingRight = "WingR";  // on its -x side

    float wingAngle() const { return angle_; }  // degrees the +x wing is raised from folded

    void Start() override;
    void Update() override;

private:
    engine::Ref<engine::Animation> clip_;
    engine::Ref<engine::GameObject> left_, right_;
    float ownTime_ = 0.0f;
    float angle_ = 0.0f;
};

}  // namespace hopper

#pragma once
// The calm sea around the strip: a sheet of water tiles (children "Wave") that follows the centre of
// the view in whole cells, so the waves never seem to slide. The tiles carry the renderer's water
// flag: the renderer lifts and drops their tops in slow waves that follow the world position.
#include <glm/vec3.hpp>

#include "content/motion/motion_data.h"
#include "engine/game_object.h"
#include "engine/ref.h"
#include "engine/render.h"

namespace hopper {

class WaterWaves : public engine::Behaviour<WaterWaves> {
public:
    WaterTuning tuning;

    static constexpr const char* kWave = "Wave";

    int tileCount() const { return tiles_; }

    void Start() override;
    void Update() override;

private:
    bool Centre(glm::vec3& out);  // the ground point at the middle of the view, or the player
    engine::Ref<engine::Camera> camera_;
    int cameraSearchIn_ = 0;
    int tiles_ = 0;
};

}  // namespace hopper

#include "app/frame_loop.h"

#include "engine/audio.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "flow/watching.h"
#include "platform/scene_renderer.h"
#include "services/sound_manager.h"

namespace hopper::app {

bool FrameLoop::Step(engine::InputFrame input, double realDeltaSeconds, bool hidden) {
    SetHidden(hidden || input.screenWidth <= 0 || input.screenHeight <= 0);
    if (paused_) return false;
    const int width = input.screenWidth, height = input.screenHeight;
    // A watched run at 2x or 4x steps that many game frames in the time of one.
    const double gameSeconds = realDeltaSeconds * hopper::Watching::Speed();
    steps_.Advance(std::move(input), gameSeconds, [this](engine::InputFrame f) {
        engine::Input::SetFrame(std::move(f));
        world_.Frame(FixedSteps::kStep);
    });
    engine::Audio::Device().Update();
    if (renderer_) renderer_->Render(world_, width, height);
    // The sounds not played yet are made one a frame once the first picture is out, so the menu
    // shows at once and no first hop or coin waits for its sound.
    if (shownOnce_ && !soundsMade_) {
        SoundManager* sounds = SoundManager::Instance.get();
        soundsMade_ = sounds && !sounds->MakeNextSound();
    }
    shownOnce_ = true;
    return true;
}

void FrameLoop::SetHidden(bool hidden) {
    if (hidden == paused_) return;
    paused_ = hidden;
    world_.ApplicationPause(paused_);
    (void)engine::PlayerPrefs::Sync();  // saved and made durable; a failed save logs itself and retries
}

}  // namespace hopper::app

#include "replay/simulation/frame_loop.h"

#include "engine/audio.h"
#include "engine/prefs.h"
#include "engine/world.h"
#include "flow/watching.h"
#include "services/sound_manager.h"

namespace hopper::replay {

FrameLoop::FrameLoop(engine::World& world, Paint paint) : world_(world), paint_(std::move(paint)) {
    world_.SetSeen(static_cast<bool>(paint_));
}

void FrameLoop::GameFrame(engine::InputFrame input) {
    engine::World::SetCurrent(&world_);
    engine::Input::SetFrame(std::move(input));
    world_.Frame(FixedSteps::kStep);
}

bool FrameLoop::Step(engine::InputFrame input, double realDeltaSeconds, bool hidden) {
    SetHidden(hidden || input.screenWidth <= 0 || input.screenHeight <= 0);
    if (paused_) return false;
    const int width = input.screenWidth, height = input.screenHeight;
    // A watched run at 2x or 4x steps that many game frames in the time of one.
    const double gameSeconds = realDeltaSeconds * hopper::Watching::Speed();
    steps_.Advance(std::move(input), gameSeconds, [this](engine::InputFrame f) { GameFrame(std::move(f)); });
    engine::Audio::Device().Update();
    PaintNow(width, height);
    // The sounds not played yet are made one a frame once the first picture is out, so the menu
    // shows at once and no first hop or coin waits for its sound.
    if (shownOnce_ && !soundsMade_) {
        SoundManager* sounds = SoundManager::Instance.get();
        soundsMade_ = sounds && !sounds->MakeNextSound();
    }
    shownOnce_ = true;
    return true;
}

void FrameLoop::StepFixed(engine::InputFrame input) {
    GameFrame(std::move(input));
}

void FrameLoop::PaintNow(int width, int height) {
    if (paint_) paint_(world_, width, height);
}

void FrameLoop::SetHidden(bool hidden) {
    if (hidden == paused_) return;
    paused_ = hidden;
    engine::World::SetCurrent(&world_);
    world_.ApplicationPause(paused_);
    (void)engine::PlayerPrefs::Sync();  // saved and made durable; a failed save logs itself and retries
}

}  // namespace hopper::replay

#pragma once
// The game's sixteen sounds, made in code when first played: no recorded files to ship or load.
#include <array>
#include <string_view>
#include <vector>

#include "engine/audio.h"

namespace hopper {

class SoundBank {
public:
    static constexpr int kSampleRate = 44100;

    // The sound manager's sounds, in its order.
    static constexpr std::array<std::string_view, 16> kNames = {
        "theme",  "jump",      "trapExplosion", "trapSpike", "trapLava",  "coin",
        "armor",  "fall",      "hornCar",       "button",    "spinWheel", "reward",
        "unlock", "birdTweet", "eagleComing",   "gameOver"};

    // Every sound, each synthesised when first played (or asked for its samples); the same samples
    // on every run, whenever they are made.
    static SoundBank Build(int sampleRate = kSampleRate);

    // nullptr for a name that is not one of kNames.
    engine::AudioClipPtr Get(std::string_view name) const;
    const std::vector<engine::AudioClipPtr>& clips() const { return clips_; }  // in kNames order

private:
    std::vector<engine::AudioClipPtr> clips_;
};

}  // namespace hopper

#pragma once
// The desktop's sound output through OpenAL.
#include <memory>

#include "engine/audio.h"

namespace platform {

// Opens the default output device; nullptr when none opens.
std::unique_ptr<engine::AudioDevice> CreateOpenAlDevice();

// The device the game runs with: OpenAL when an output opens, otherwise a silent device, after saying
// so once in the log.
std::unique_ptr<engine::AudioDevice> CreateAudioDeviceOrSilent();

}  // namespace platform

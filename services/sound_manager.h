#pragma once
// Music and every sound effect of the game through one audio source, with a per-sound overlap
// limit, volume scaled down as copies pile up, and the player's mute choice kept in the secure store.
#include <array>

#include "engine/audio_source.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/instance.h"
#include "engine/routine.h"

namespace hopper {

struct Sound {
    engine::AudioClipPtr clip;
    int simultaneousPlayCount = 0;
};

enum class PlayingState { Playing = 0, Paused = 1, Stopped = 2 };

class SoundManager : public engine::Behaviour<SoundManager> {
public:
    static engine::InstanceRef<SoundManager> Instance;
    static engine::ContextEvent<bool> MuteStatusChanged;
    static engine::ContextEvent<bool> MusicStatusChanged;

    int maxSimultaneousSounds = 7;
    Sound theme, jump, trapExplosion, trapSpike, trapLava, coin, armor, fall, hornCar, button, spinWheel,
        reward, unlock, birdTweet, eagleComing, gameOver;
    PlayingState musicState = PlayingState::Stopped;

    void PlaySound(Sound& sound, bool autoScaleVolume, float maxVolumeScale);
    void PlayMusic(Sound& music, bool loop);
    void PauseMusic();
    void ResumeMusic();
    void StopMusic();
    bool IsMuted() const;
    void ToggleMute();
    bool IsMusicOff() const;
    void ToggleMusic();

    // The click of every button of the screens.
    void PlayClick() { PlaySound(button, true, 0.85f); }

    // Sounds are made when first played; a caller with time to spare (the browser, after its first
    // frame) makes the next one still to come, so no first hop or coin waits for its sound. False
    // once every sound is made.
    bool MakeNextSound();

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    static constexpr size_t kSoundCount = 16;
    // Every sound, in the bank's order.
    std::array<Sound*, kSoundCount> All() {
        return {&theme,  &jump,      &trapExplosion, &trapSpike, &trapLava,  &coin,
                &armor,  &fall,      &hornCar,       &button,    &spinWheel, &reward,
                &unlock, &birdTweet, &eagleComing,   &gameOver};
    }
    engine::Routine PlayOne(Sound* sound, bool autoScaleVolume, float maxVolumeScale);
    void LoadClips();
    engine::AudioSource* audioSource_ = nullptr;
    engine::OwnHandle spent_;  // the unlock sound for coins spent
};

}  // namespace hopper

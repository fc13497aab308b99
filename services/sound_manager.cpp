#include "services/sound_manager.h"

#include <algorithm>

#include "engine/event_log.h"
#include "engine/world.h"

namespace hopper {

engine::Ref<SoundManager> SoundManager::Instance;
engine::Event<bool> SoundManager::MuteStatusChanged;
engine::Event<bool> SoundManager::MusicStatusChanged;

void SoundManager::Awake() {
    if (Instance && Instance.get() != this) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    Instance = ref<SoundManager>();
    engine::DontDestroyOnLoad(gameObject());
}

void SoundManager::Start() {
    audioSource_ = GetComponent<engine::AudioSource>();
    if (!audioSource_) audioSource_ = &gameObject().AddComponent<engine::AudioSource>();
    audioSource_->SetMute(IsMuted());
    PlayMusic(theme, true);
}

void SoundManager::PlaySound(Sound& sound, bool autoScaleVolume, float maxVolumeScale) {
    StartCoroutine(PlayOne(&sound, autoScaleVolume, maxVolumeScale));
}

engine::Routine SoundManager::PlayOne(Sound* sound, bool autoScaleVolume, float maxVolumeScale) {
    if (sound->simultaneousPlayCount >= maxSimultaneousSounds) co_return;
    int n = ++sound->simultaneousPlayCount;
    float volume = autoScaleVolume ? maxVolumeScale / static_cast<float>(n) : maxVolumeScale;
    if (audioSource_ && sound->clip) audioSource_->PlayOneShot(sound->clip, volume);
    if (engine::EventLog::enabled())
        engine::EventLog::Emit("sound", {{"name", sound->clip ? sound->clip->name : ""}, {"volume", volume}});
    co_await engine::WaitForSeconds(0.7f * (sound->clip ? sound->clip->length() : 0.0f));
    --sound->simultaneousPlayCount;
}

void SoundManager::PlayMusic(Sound& music, bool loop) {
    if (audioSource_) {
        audioSource_->clip = music.clip;
        audioSource_->loop = loop;
        audioSource_->Play();
    }
    musicState = PlayingState::Playing;
}

void SoundManager::PauseMusic() {
    if (musicState != PlayingState::Playing) return;
    if (audioSource_) audioSource_->Pause();
    musicState = PlayingState::Paused;
}

void SoundManager::ResumeMusic() {
    if (musicState != PlayingState::Paused) return;
    if (audioSource_) audioSource_->UnPause();
    musicState = PlayingState::Playing;
}

void SoundManager::StopMusic() {
    if (audioSource_) audioSource_->Stop();
    musicState = PlayingState::Stopped;
}

bool SoundManager::IsMuted() const { return mutedFallback_; }

void SoundManager::ToggleMute() {
    bool m = IsMuted();
    mutedFallback_ = !m;
    MuteStatusChanged.Raise(!m);
    if (audioSource_) audioSource_->SetMute(!m);
}

bool SoundManager::IsMusicOff() const { return false; }

void SoundManager::ToggleMusic() {
    if (IsMusicOff()) {
        if (musicState == PlayingState::Paused) ResumeMusic();
        MusicStatusChanged.Raise(true);
    } else {
        if (musicState == PlayingState::Playing) PauseMusic();
        MusicStatusChanged.Raise(false);
    }
}

}  // namespace hopper

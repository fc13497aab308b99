/*
 * Plays the game's music and sound effects through one audio source and keeps the mute and music
 * choices in Crypto's integer store. Awake claims the shared Instance, then Start fills in the
 * clips, finds or adds the audio source and begins the theme. Effects run as coroutines that count
 * their own overlapping copies, while music follows musicState, which decides whether a pause or
 * resume has any effect. The two toggles store the new choice and raise an event with the new
 * state.
 */
#include "services/sound_manager.h"

#include <algorithm>
#include <iterator>

#include "engine/context.h"
#include "engine/event_log.h"
#include "engine/world.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"
#include "services/sound_bank.h"

namespace hopper {

engine::InstanceRef<SoundManager> SoundManager::Instance;
engine::ContextEvent<bool> SoundManager::MuteStatusChanged;
engine::ContextEvent<bool> SoundManager::MusicStatusChanged;

void SoundManager::Awake() {
    // Returning here also keeps a duplicate from subscribing to OnCoinsSpent, so one purchase does
    // not play the unlock sound twice.
    if (Instance && Instance.get() != this) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    Instance = ref<SoundManager>();
    engine::DontDestroyOnLoad(gameObject());
    spent_.handle = GlobalManager::OnCoinsSpent.Add([this] { PlaySound(unlock, true, 1.0f); });
}

void SoundManager::OnDestroy() {
    if (spent_.handle) GlobalManager::OnCoinsSpent.Remove(spent_.handle);
    spent_.handle = 0;
}

namespace {
// The game's sounds, each synthesised at its first play: a second manager (or a world made inside
// the game's context) reuses the same clips.
struct Clips {
    static constexpr bool kSharedWithNewWorlds = true;
    SoundBank bank = SoundBank::Build();
};
const SoundBank& Bank() {
    return engine::Context::Current().Get<Clips>().bank;
}
constexpr const char* kMusicPreference = "MusicPreference";
}  // namespace

void SoundManager::LoadClips() {
    const auto sounds = All();
    // This checks the count only. The loop below pairs sounds and names by index, so All() and
    // kNames must also keep the same order.
    static_assert(kSoundCount == SoundBank::kNames.size());
    // Clips set on the scene object win; the bank fills the rest.
    bool missing = std::any_of(sounds.begin(), sounds.end(), [](Sound* s) { return !s->clip; });
    if (!missing) return;
    for (size_t i = 0; i < kSoundCount; ++i)
        if (!sounds[i]->clip) sounds[i]->clip = Bank().Get(SoundBank::kNames[i]);
}

// A clip whose make is still set counts as not yet synthesised. Sounds without a clip are skipped,
// so LoadClips has to run first.
bool SoundManager::MakeNextSound() {
    for (Sound* s : All())
        if (s->clip && s->clip->make) {
            (void)s->clip->Samples();
            return true;
        }
    return false;
}

void SoundManager::Start() {
    LoadClips();
    audioSource_ = GetComponent<engine::AudioSource>();
    if (!audioSource_) audioSource_ = &gameObject().AddComponent<engine::AudioSource>();
    // Applied before the theme starts, so a muted player does not hear its opening.
    audioSource_->SetMute(IsMuted());
    PlayMusic(theme, true);
}

void SoundManager::PlaySound(Sound& sound, bool autoScaleVolume, float maxVolumeScale) {
    StartCoroutine(PlayOne(&sound, autoScaleVolume, maxVolumeScale));
}

engine::Routine SoundManager::PlayOne(Sound* sound, bool autoScaleVolume, float maxVolumeScale) {
    // With the default limit of 7, an eighth overlapping copy is dropped rather than queued.
    if (sound->simultaneousPlayCount >= maxSimultaneousSounds) co_return;
    int n = ++sound->simultaneousPlayCount;
    // The count already includes this copy: at a maximum of 0.85 the first plays at 0.85, the
    // second at 0.425.
    float volume = autoScaleVolume ? maxVolumeScale / static_cast<float>(n) : maxVolumeScale;
    if (audioSource_ && sound->clip) audioSource_->PlayOneShot(sound->clip, volume);
    if (engine::EventLog::enabled())
        engine::EventLog::Emit("sound", {{"name", sound->clip ? sound->clip->name : ""}, {"volume", volume}});
    // The slot is freed after 70% of the clip, so a 1 s sound stops counting at 0.7 s while its
    // tail still plays.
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

bool SoundManager::IsMuted() const {
    return Crypto::GetInt(Helper::Const::KEY_MUTE_AUDIO(), 0) == 1;
}

void SoundManager::ToggleMute() {
    bool m = IsMuted();
    Crypto::SetInt(Helper::Const::KEY_MUTE_AUDIO(), m ? 0 : 1);
    MuteStatusChanged.Raise(!m);
    if (audioSource_) audioSource_->SetMute(!m);
}

bool SoundManager::IsMusicOff() const {
    // Stored the opposite way to mute: 1 means on, and a missing value counts as on.
    return Crypto::GetInt(kMusicPreference, 1) == 0;
}

void SoundManager::ToggleMusic() {
    if (IsMusicOff()) {
        Crypto::SetInt(kMusicPreference, 1);
        // Only paused music resumes; after StopMusic the toggle changes just the preference and
        // raises the event.
        if (musicState == PlayingState::Paused) ResumeMusic();
        MusicStatusChanged.Raise(true);
    } else {
        Crypto::SetInt(kMusicPreference, 0);
        if (musicState == PlayingState::Playing) PauseMusic();
        MusicStatusChanged.Raise(false);
    }
}

}  // namespace hopper

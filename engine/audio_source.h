/*
 * Pairs the settings a game object carries (clip, loop, mute, volume) with the id of a device
 * source that is made when first needed; -1 means none yet.
 */
#pragma once
// The component that plays sound: one main clip (music) plus one-shots layered over it.
#include "engine/audio.h"
#include "engine/game_object.h"

namespace engine {

class AudioSource : public Behaviour<AudioSource> {
public:
    AudioClipPtr clip;
    bool loop = false;

    AudioSource() = default;
    // Leaves source_ at -1 so the copy gets a device source of its own; with a shared id, stopping
    // or destroying one would silence the other.
    AudioSource(const AudioSource& o) : Behaviour(o), clip(o.clip), loop(o.loop), mute_(o.mute_), volume_(o.volume_) {}

    void Play();
    void Pause();
    void UnPause();
    void Stop();
    void PlayOneShot(const AudioClipPtr& c, float volumeScale = 1.0f);
    bool isPlaying() const;
    bool mute() const { return mute_; }
    void SetMute(bool m);
    float volume() const { return volume_; }
    void SetVolume(float v);

    void Awake() override;
    void OnDestroy() override;

private:
    int Source();
    int source_ = -1;
    bool mute_ = false;
    float volume_ = 1.0f;
};

}  // namespace engine

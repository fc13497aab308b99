/*
 * Forwards the component's calls to the app-wide audio device through one device source. Awake
 * normally creates that source, but Source also does so on demand, so mute and volume set earlier
 * still reach it.
 */
#include "engine/audio_source.h"

namespace engine {

int AudioSource::Source() {
    if (source_ < 0) {
        source_ = Audio::Device().CreateSource();
        Audio::Device().SetMute(source_, mute_);
        // A new source is taken to start at volume 1, so only a different value is sent.
        if (volume_ != 1.0f) Audio::Device().SetVolume(source_, volume_);
    }
    return source_;
}

void AudioSource::Awake() { Source(); }
void AudioSource::OnDestroy() {
    if (source_ >= 0) Audio::Device().DestroySource(source_);
    source_ = -1;
}

void AudioSource::Play() {
    // Without a clip nothing is sent, so whatever was playing goes on.
    if (clip) Audio::Device().Play(Source(), clip, loop);
}
void AudioSource::Pause() { Audio::Device().Pause(Source()); }
void AudioSource::UnPause() { Audio::Device().Resume(Source()); }
void AudioSource::Stop() { Audio::Device().Stop(Source()); }
void AudioSource::PlayOneShot(const AudioClipPtr& c, float v) {
    if (c) Audio::Device().PlayOneShot(Source(), c, v);
}
// Asks without creating a source, which keeps this const.
bool AudioSource::isPlaying() const { return source_ >= 0 && Audio::Device().IsPlaying(source_); }
void AudioSource::SetMute(bool m) {
    mute_ = m;
    Audio::Device().SetMute(Source(), m);
}
void AudioSource::SetVolume(float v) {
    volume_ = v;
    Audio::Device().SetVolume(Source(), v);
}

}  // namespace engine

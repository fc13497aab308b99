#pragma once
// Sound as data and the device it goes to. The desktop backend (platform/) plays through OpenAL;
// headless runs and tests record what would have been played.
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AudioClip {  // mono PCM, floats in [-1, 1]
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;
    float length() const { return sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate) : 0.0f; }
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// One "source" = one logical audio source of the game: a main clip (music) plus layered one-shots.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual int CreateSource() = 0;
    virtual void DestroySource(int source) = 0;
    virtual void Play(int source, const AudioClipPtr& clip, bool loop) = 0;
    virtual void Pause(int source) = 0;
    virtual void Resume(int source) = 0;
    virtual void Stop(int source) = 0;
    virtual void PlayOneShot(int source, const AudioClipPtr& clip, float volumeScale) = 0;
    virtual void SetMute(int source, bool mute) = 0;
    virtual void SetVolume(int source, float volume) = 0;
    virtual bool IsPlaying(int source) const = 0;
    virtual void Update() {}
    virtual bool IsSilent() const { return false; }
};

class RecordingAudioDevice : public AudioDevice {
public:
    struct Event {
        enum class Kind { Create, Destroy, Play, Pause, Resume, Stop, OneShot, Mute, Volume } kind;
        int source = 0;
        std::string clip;
        float volume = 1.0f;
        bool loop = false;
        bool muted = false;  // the source's mute state when the call came
    };
    int CreateSource() override;
    void DestroySource(int source) override;
    void Play(int source, const AudioClipPtr& clip, bool loop) override;
    void Pause(int source) override;
    void Resume(int source) override;
    void Stop(int source) override;
    void PlayOneShot(int source, const AudioClipPtr& clip, float volumeScale) override;
    void SetMute(int source, bool mute) override;
    void SetVolume(int source, float volume) override;
    bool IsPlaying(int source) const override;

    const std::vector<Event>& events() const { return events_; }
    void Clear() { events_.clear(); }

private:
    struct State {
        bool playing = false;
        bool muted = false;
    };
    State& state(int s);
    std::vector<Event> events_;
    std::vector<State> states_;
};

class Audio {
public:
    static void SetDevice(std::unique_ptr<AudioDevice> d);
    static AudioDevice& Device();  // a RecordingAudioDevice until a backend is installed
};

}  // namespace engine

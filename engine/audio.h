#pragma once
// The engine's audio: clips of mono samples and the device that plays them. Backend-free: the desktop
// plugs in an OpenAL device, tests and headless runs keep the recording one.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

struct AudioClip {  // mono PCM, floats in [-1, 1]
    std::string name;
    int sampleRate = 44100;
    // The samples, or none yet while `make` is set: a sound made in code is made when it is first
    // played by a device that sounds, not when the game starts.
    mutable std::vector<float> samples;
    mutable std::function<std::vector<float>()> make;
    // How many samples `make` gives, so that a run that plays no sound (headless, a check) learns a
    // clip's length without making it. Left at 0, the samples are made to count them.
    size_t madeSize = 0;
    const std::vector<float>& Samples() const;  // makes them first when they are still to come
    float length() const;                       // seconds
    bool empty() const;                         // no samples (made or to come)
};
using AudioClipPtr = std::shared_ptr<const AudioClip>;

// One "source" = one logical audio source of the game: a main clip (music) plus layered one-shots.
// Pause, Resume, Stop and IsPlaying concern the main clip only: one-shots always play to their end
// (or until the source is destroyed). Calls naming an unknown source do nothing.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual int CreateSource() = 0;
    virtual void DestroySource(int source) = 0;
    virtual void Play(int source, const AudioClipPtr& clip, bool loop) = 0;  // main clip from the start
    virtual void Pause(int source) = 0;
    virtual void Resume(int source) = 0;
    virtual void Stop(int source) = 0;
    virtual void PlayOneShot(int source, const AudioClipPtr& clip, float volumeScale) = 0;
    virtual void SetMute(int source,
                         bool mute) = 0;  // silences main clip AND its one-shots, also those already playing
    virtual void SetVolume(int source, float volume) = 0;
    virtual bool IsPlaying(int source) const = 0;  // main clip
    virtual void Update() {}                       // once a frame: recycle finished voices; never blocks
    virtual bool IsSilent() const { return false; }
};

// Records every call (tests, headless runs) and keeps the state a real device would report: a main clip
// plays from Play until Pause or Stop (no time passes here, so a clip never ends by itself).
class RecordingAudioDevice : public AudioDevice {
public:
    enum class Kind {
        CreateSource,
        DestroySource,
        Play,
        Pause,
        Resume,
        Stop,
        PlayOneShot,
        SetMute,
        SetVolume
    };
    struct Event {
        Kind kind = Kind::CreateSource;
        int source = 0;
        std::string clip;          // Play and PlayOneShot: the clip's name ("" for none)
        float volumeScale = 1.0f;  // PlayOneShot: the scale asked for
        bool loop = false;         // Play
        bool muted = false;        // the source's mute once the call is done
        float volume = 1.0f;       // the source's volume once the call is done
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

    bool IsMuted(int source) const;
    const std::vector<Event>& events() const { return events_; }
    void Clear() { events_.clear(); }

protected:
    // Where each event goes; the silent device keeps none, so a long session does not pile them up.
    virtual void Record(Event event) { events_.push_back(std::move(event)); }

private:
    enum class Main { Stopped, Playing, Paused };
    struct State {
        Main main = Main::Stopped;
        bool muted = false;
        float volume = 1.0f;
    };
    void Note(Kind kind, int source, const AudioClipPtr& clip = nullptr, float scale = 1.0f,
              bool loop = false);

    std::unordered_map<int, State> sources_;
    int nextSource_ = 1;
    std::vector<Event> events_;
};

// What runs when no output device opens: behaves like a device, plays nothing, remembers nothing.
class SilentAudioDevice : public RecordingAudioDevice {
public:
    bool IsSilent() const override { return true; }

protected:
    void Record(Event) override {}
};

const char* ToString(RecordingAudioDevice::Kind kind);

// The app-wide device. Until one is set (or after SetDevice(nullptr)) it is a RecordingAudioDevice.
// Replacing the device invalidates the sources created on the old one.
class Audio {
public:
    static void SetDevice(std::unique_ptr<AudioDevice> device);
    static AudioDevice& Device();
};

}  // namespace engine

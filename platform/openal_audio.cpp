/*
 * Plays game audio through OpenAL, giving each game source one AL source for its main clip and a
 * pool of voices for overlapping effects. Calls look the source up by id, make the context
 * current, then act on its group. Clips are uploaded on first use and shared through a cache.
 * Update has to be called regularly to free finished voices and to report errors or a lost device;
 * without an output device a silent one is returned instead.
 */
#include "platform/openal_audio.h"

#include <AL/al.h>
#include <AL/alc.h>
// The browser's OpenAL has no extension header; the two values used here are the extensions'
// published ones, and each is only used after asking whether the extension is present.
#if __has_include(<AL/alext.h>)
#include <AL/alext.h>
#endif
#ifndef AL_FORMAT_MONO_FLOAT32
#define AL_FORMAT_MONO_FLOAT32 0x10010
#endif
#ifndef ALC_CONNECTED
#define ALC_CONNECTED 0x313
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "engine/log.h"

namespace platform {
namespace {

// Effects that overlap on one source: enough for a burst of coins over a honk and a hop. When all are
// busy the oldest effect gives way, it is the one closest to its end.
constexpr size_t kVoicesPerSource = 16;

// NaN and infinity become silence, and negatives become 0, because OpenAL rejects a negative gain.
float SafeGain(float g) {
    return std::isfinite(g) ? std::max(g, 0.0f) : 0.0f;
}

class OpenAlDevice final : public engine::AudioDevice {
public:
    OpenAlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        alcMakeContextCurrent(context_);
        // Flat game sound: no distance fall-off, every source sits on the listener.
        alDistanceModel(AL_NONE);
        floatBuffers_ = alIsExtensionPresent("AL_EXT_FLOAT32") == AL_TRUE;
        canSeeDisconnect_ = alcIsExtensionPresent(device_, "ALC_EXT_disconnect") == ALC_TRUE;
    }

    ~OpenAlDevice() override {
        // Sources go before buffers, since OpenAL refuses to delete a buffer still attached to a
        // source. The context is then released before it is destroyed, and the device is closed
        // last.
        Current();
        for (auto& [id, group] : groups_) DeleteSources(group);
        for (auto& [clip, entry] : buffers_) alDeleteBuffers(1, &entry.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    int CreateSource() override {
        Current();
        Group group;
        // Clears any older error, so the check below speaks only for alGenSources. The same
        // pattern guards the other allocations.
        alGetError();
        alGenSources(1, &group.main);
        // A failed allocation still yields a valid id. Main 0 makes Play, Pause and the like do
        // nothing, while PlayOneShot can still try to get voices.
        if (alGetError() != AL_NO_ERROR) group.main = 0;
        if (group.main) Flatten(group.main);
        int id = nextId_++;
        groups_.emplace(id, std::move(group));
        return id;
    }

    void DestroySource(int source) override {
        auto it = groups_.find(source);
        if (it == groups_.end()) return;
        Current();
        DeleteSources(it->second);
        groups_.erase(it);
    }

    void Play(int source, const engine::AudioClipPtr& clip, bool loop) override {
        Group* g = Find(source);
        if (!g || !g->main) return;
        // The buffer of a playing or paused source cannot be replaced, so the source is stopped
        // first. A null or empty clip then attaches buffer 0, which leaves it silent with nothing
        // to resume.
        alSourceStop(g->main);
        ALuint buffer = BufferFor(clip);
        alSourcei(g->main, AL_BUFFER, static_cast<ALint>(buffer));
        if (!buffer) return;
        alSourcei(g->main, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        alSourcef(g->main, AL_GAIN, g->muted ? 0.0f : g->volume);
        alSourcePlay(g->main);
    }

    void Pause(int source) override {
        Group* g = Find(source);
        if (g && g->main && State(g->main) == AL_PLAYING) alSourcePause(g->main);
    }

    void Resume(int source) override {
        Group* g = Find(source);
        // The state check matters: alSourcePlay on a playing source would restart it from the
        // beginning, and on a stopped one would start it again.
        if (g && g->main && State(g->main) == AL_PAUSED) alSourcePlay(g->main);
    }

    void Stop(int source) override {
        Group* g = Find(source);
        if (g && g->main) alSourceStop(g->main);
    }

    void PlayOneShot(int source, const engine::AudioClipPtr& clip, float volumeScale) override {
        Group* g = Find(source);
        if (!g) return;
        ALuint buffer = BufferFor(clip);
        if (!buffer) return;
        Voice* v = FreeVoice(*g);
        if (!v) return;
        // FreeVoice may hand back a voice that is still sounding, and its buffer can only be
        // changed once stopped.
        alSourceStop(v->id);
        alSourcei(v->id, AL_BUFFER, static_cast<ALint>(buffer));
        // Kept per voice so that later mute or volume changes can recompute the gain. A source
        // volume of 0.5 and a scale of 0.8 play at 0.4.
        v->scale = SafeGain(volumeScale);
        v->started = ++serial_;
        v->busy = true;
        alSourcef(v->id, AL_GAIN, g->muted ? 0.0f : g->volume * v->scale);
        alSourcePlay(v->id);
    }

    void SetMute(int source, bool mute) override {
        Group* g = Find(source);
        if (!g) return;
        g->muted = mute;
        ApplyGains(*g);
    }

    void SetVolume(int source, float volume) override {
        Group* g = Find(source);
        if (!g) return;
        g->volume = SafeGain(volume);
        ApplyGains(*g);
    }

    // Answers for the main clip alone: a paused clip counts as not playing, and effects are
    // ignored.
    bool IsPlaying(int source) const override {
        auto it = groups_.find(source);
        if (it == groups_.end() || !it->second.main) return false;
        Current();
        return State(it->second.main) == AL_PLAYING;
    }

    void Update() override {
        Current();
        for (auto& [id, group] : groups_)
            for (Voice& v : group.voices)
                if (v.busy && State(v.id) == AL_STOPPED) Release(v);
        if (canSeeDisconnect_ && !lostReported_) {
            ALCint connected = ALC_TRUE;
            alcGetIntegerv(device_, ALC_CONNECTED, 1, &connected);
            if (connected == ALC_FALSE) {
                lostReported_ = true;
                engine::Debug::LogWarning("audio: output device lost, running silent");
            }
        }
        // The error is read on every update, which clears it, but only the first three are logged,
        // so a recurring fault cannot flood the log.
        if (ALenum err = alGetError(); err != AL_NO_ERROR && errorsReported_ < 3) {
            ++errorsReported_;
            engine::Debug::LogWarning(std::string("audio: OpenAL error ") + std::to_string(err));
        }
    }

private:
    struct Voice {
        ALuint id = 0;
        float scale = 1.0f;
        // Value of serial_ at the last start; the smallest marks the oldest effect.
        uint64_t started = 0;
        bool busy = false;
    };
    // The AL side of one game source. Volume and mute are stored here because voices created later
    // need them too.
    struct Group {
        ALuint main = 0;
        float volume = 1.0f;
        bool muted = false;
        std::vector<Voice> voices;
    };
    struct CachedBuffer {
        engine::AudioClipPtr clip;  // held so the key's address can never be reused by another clip
        ALuint buffer = 0;
    };

    // AL calls act on whichever context is current, so public methods come through here before
    // touching sources or buffers.
    void Current() const {
        if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
    }

    // Returns null for an unknown id, and otherwise also makes the context current, so callers can
    // use AL straight away. The pointer is good until that source is destroyed.
    Group* Find(int source) {
        auto it = groups_.find(source);
        if (it == groups_.end()) return nullptr;
        Current();
        return &it->second;
    }

    static ALint State(ALuint id) {
        // Preset to stopped because a failed query leaves the variable untouched.
        ALint state = AL_STOPPED;
        alGetSourcei(id, AL_SOURCE_STATE, &state);
        return state;
    }

    static void Flatten(ALuint id) {
        // A relative position of zero keeps the source on the listener wherever the listener is.
        alSourcei(id, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(id, AL_POSITION, 0.0f, 0.0f, 0.0f);
    }

    static void Release(Voice& v) {
        // Detaching is legal only on a source that is not playing or paused, so callers check for
        // AL_STOPPED first.
        alSourcei(v.id, AL_BUFFER, 0);
        v.busy = false;
    }

    // A voice for one more effect: an idle one, a new one while the pool has room, else the oldest.
    Voice* FreeVoice(Group& g) {
        for (Voice& v : g.voices) {
            // Finished voices are reclaimed here as well, so several effects between two updates
            // do not use up the pool needlessly.
            if (v.busy && State(v.id) == AL_STOPPED) Release(v);
            if (!v.busy) return &v;
        }
        if (g.voices.size() < kVoicesPerSource) {
            Voice v;
            alGetError();
            alGenSources(1, &v.id);
            if (alGetError() == AL_NO_ERROR) {
                Flatten(v.id);
                g.voices.push_back(v);
                // Points into the vector, so it must be used before another voice is added.
                return &g.voices.back();
            }
        }
        // Reached when the pool is full or AL has no source to give. Taking over the oldest voice
        // works in both cases; with no voices at all the effect is dropped.
        if (g.voices.empty()) return nullptr;
        return &*std::min_element(g.voices.begin(), g.voices.end(),
                                  [](const Voice& a, const Voice& b) { return a.started < b.started; });
    }

    // Mute and volume reach the music and every effect of the source in the same mixer update.
    void ApplyGains(const Group& g) {
        alcSuspendContext(context_);
        if (g.main) alSourcef(g.main, AL_GAIN, g.muted ? 0.0f : g.volume);
        for (const Voice& v : g.voices) alSourcef(v.id, AL_GAIN, g.muted ? 0.0f : g.volume * v.scale);
        alcProcessContext(context_);
    }

    // Returns the AL buffer for a clip, uploading it the first time, or 0 if it has no samples, no
    // valid rate or fails to load. Failures are not cached, so the next play tries again. The
    // cache is keyed by address, so samples changed after the upload would not be heard.
    ALuint BufferFor(const engine::AudioClipPtr& clip) {
        if (!clip || clip->Samples().empty() || clip->sampleRate <= 0) return 0;
        if (auto it = buffers_.find(clip.get()); it != buffers_.end()) return it->second.buffer;
        const std::vector<float>& samples = clip->Samples();
        ALuint buffer = 0;
        alGetError();
        alGenBuffers(1, &buffer);
        if (alGetError() != AL_NO_ERROR) return 0;
        const auto count = samples.size();
        if (floatBuffers_) {
            alBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(),
                         static_cast<ALsizei>(count * sizeof(float)), clip->sampleRate);
        } else {
            std::vector<int16_t> pcm(count);
            // Clamping comes first because a value beyond full scale would not fit 16 bits: 1.2
            // becomes 32767 and -1 becomes -32767. A sample of 0.5 gives 16383.5, which rounds to
            // 16384.
            for (size_t i = 0; i < count; ++i)
                pcm[i] = static_cast<int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
            alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(count * sizeof(int16_t)),
                         clip->sampleRate);
        }
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            engine::Debug::LogWarning("audio: could not load clip " + clip->name);
            return 0;
        }
        // The entry stays until the device is destroyed, so memory grows with the number of
        // different clips played.
        buffers_.emplace(clip.get(), CachedBuffer{clip, buffer});
        return buffer;
    }

    static void DeleteSources(Group& g) {
        if (g.main) {
            alSourceStop(g.main);
            alDeleteSources(1, &g.main);
        }
        for (Voice& v : g.voices) {
            alSourceStop(v.id);
            alDeleteSources(1, &v.id);
        }
        g.voices.clear();
    }

    ALCdevice* device_;
    ALCcontext* context_;
    bool floatBuffers_ = false;
    bool canSeeDisconnect_ = false;
    bool lostReported_ = false;
    int errorsReported_ = 0;
    int nextId_ = 1;
    uint64_t serial_ = 0;
    std::unordered_map<int, Group> groups_;
    std::unordered_map<const engine::AudioClip*, CachedBuffer> buffers_;
};

}  // namespace

// Opens the default output and returns null when there is none. On success the returned object
// owns both device and context and closes them in its destructor; until then a failure here has to
// close the device itself.
std::unique_ptr<engine::AudioDevice> CreateOpenAlDevice() {
    // The library's own complaints (no card, no server) would repeat what our one log line says; a
    // player who wants them can still set the level.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return nullptr;
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<OpenAlDevice>(device, context);
}

// Never returns null, so callers can use the result without a check.
std::unique_ptr<engine::AudioDevice> CreateAudioDeviceOrSilent() {
    if (auto device = CreateOpenAlDevice()) return device;
    engine::Debug::Log("audio: no output device, running silent");
    return std::make_unique<engine::SilentAudioDevice>();
}

}  // namespace platform

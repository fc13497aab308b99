// The OpenAL device, heard through OpenAL Soft's wave writer: the output goes to a WAV file that we read
// back. OpenAL Soft reads its configuration once per process, the first time it is used, so every
// scenario runs in a child process of its own with its own configuration and reports numbers back.
//
// The wave writer mixes in real time on its own thread, so these tests wait for the file to grow: a
// bounded poll of its size, never more than about two seconds of wall time in all. That is the price of
// hearing the real backend; everything above it is tested without a clock.
#include "platform/openal_audio.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "engine/log.h"
#include "services/sound_bank.h"

namespace {

namespace fs = std::filesystem;
using Numbers = std::map<std::string, double>;

constexpr int kRate = 44100;
constexpr double kBytesPerSecond = kRate * 4.0;  // mono float32, as the configuration below asks

Numbers InChild(const std::function<Numbers()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {{"pipe_failed", 1}};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::ostringstream out;
        out.precision(10);
        try {
            for (const auto& [k, v] : body()) out << k << ' ' << v << '\n';
        } catch (const std::exception& e) {
            out << "exception 1\n";
        }
        std::string text = out.str();
        ssize_t ignored = write(fds[1], text.data(), text.size());
        (void)ignored;
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Numbers result;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result["child_crashed"] = 1;
    std::istringstream in(text);
    std::string key;
    double value;
    while (in >> key >> value) result[key] = value;
    return result;
}

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "hopper-openal-XXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// Points OpenAL Soft at a configuration of our own; only what the file says applies.
void UseConfig(const fs::path& file, const std::string& text) {
    std::ofstream(file) << text;
    setenv("ALSOFT_CONF", file.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
}

// The samples of a WAV file, channels mixed down; float32 and 16-bit PCM, plain or extensible.
std::vector<float> ReadWav(const fs::path& file, int* rate) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t at) {
        return static_cast<uint16_t>(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
    };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | uint32_t(u16(at + 2)) << 16); };
    std::vector<float> out;
    int format = 0, channels = 1, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        std::string id(&bytes[at], 4);
        size_t size = u32(at + 4), body = at + 8;
        size = std::min(size, bytes.size() - body);  // a writer cut short still leaves its samples
        if (id == "fmt ") {
            format = u16(body);
            channels = std::max<int>(1, u16(body + 2));
            *rate = static_cast<int>(u32(body + 4));
            bits = u16(body + 14);
            if (format == 0xFFFE) format = u16(body + 24);  // the sub-format's tag
        } else if (id == "data") {
            const size_t frame = static_cast<size_t>(channels) * bits / 8;
            for (size_t f = body; frame && f + frame <= body + size; f += frame) {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c) {
                    size_t s = f + static_cast<size_t>(c) * bits / 8;
                    if (format == 3 && bits == 32) {
                        uint32_t v = u32(s);
                        float x;
                        std::memcpy(&x, &v, 4);
                        sum += x;
                    } else if (format == 1 && bits == 16) {
                        sum += static_cast<int16_t>(u16(s)) / 32768.0f;
                    }
                }
                out.push_back(sum / static_cast<float>(channels));
            }
        }
        at = body + size + (size & 1);
    }
    return out;
}

double Energy(const std::vector<float>& s, size_t from, size_t to) {
    double e = 0.0;
    for (size_t i = from; i < std::min(to, s.size()); ++i) e += double(s[i]) * s[i];
    return e;
}

double Rms(const std::vector<float>& s, size_t from, size_t to) {
    to = std::min(to, s.size());
    return to > from ? std::sqrt(Energy(s, from, to) / static_cast<double>(to - from)) : 0.0;
}

// Pumps the device until the file holds `seconds` more sound than at `from` bytes, at most `limit`
// seconds of wall time; returns the size reached.
double PumpUntil(engine::AudioDevice& device, const fs::path& wav, double from, double seconds,
                 double limit) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
    std::error_code ec;
    double size = 0.0;
    while (std::chrono::steady_clock::now() < deadline) {
        device.Update();
        size = static_cast<double>(fs::file_size(wav, ec));
        if (!ec && size >= from + seconds * kBytesPerSecond) break;
        std::this_thread::yield();
    }
    return size;
}

std::string WaveConfig(const fs::path& wav) {
    return "[general]\ndrivers=wave\nchannels=mono\nsample-type=float32\nfrequency=44100\n[wave]\nfile=" +
           wav.string() + "\n";
}

// Every effect voice of the source is busy (with silent fillers), so the hop must take the oldest one.
TEST(OpenAlAudio, AHopPlaysThroughTheDeviceAtItsVolumeScaleEvenWithEveryVoiceBusy) {
    TempDir dir;
    const fs::path wav = dir.path / "out.wav";
    const float scale = 0.5f;
    Numbers r = InChild([&] {
        UseConfig(dir.path / "alsoft.conf", WaveConfig(wav));
        auto bank = hopper::SoundBank::Build();
        auto jump = bank.Get("jump");
        (void)jump->Samples();  // made before the timing starts (the mixer runs on meanwhile)
        auto device = platform::CreateOpenAlDevice();
        if (!device) return Numbers{{"opened", 0}};
        int source = device->CreateSource();
        for (int i = 0; i < 16; ++i) device->PlayOneShot(source, bank.Get("theme"), 0.0f);
        std::error_code ec;
        double atPlay = static_cast<double>(fs::file_size(wav, ec));
        device->PlayOneShot(source, jump, scale);
        PumpUntil(*device, wav, atPlay, jump->length() + 0.15, 2.0);
        device.reset();  // closing writes the final header

        int rate = 0;
        std::vector<float> out = ReadWav(wav, &rate);
        const auto& clip = jump->Samples();
        // Line the recording up with the clip where the sound begins, then compare them.
        auto onset = [](const std::vector<float>& s, float level) {
            size_t i = 0;
            while (i < s.size() && std::abs(s[i]) < level) ++i;
            return i;
        };
        size_t clipStart = onset(clip, 0.01f), outStart = onset(out, 0.01f * scale);
        double best = 0.0;
        for (long shift = -32; shift <= 32; ++shift) {
            long base = static_cast<long>(outStart) - static_cast<long>(clipStart) + shift;
            double dot = 0.0, a = 0.0, b = 0.0;
            for (size_t i = 0; i < clip.size(); ++i) {
                long j = base + static_cast<long>(i);
                float y = j >= 0 && j < static_cast<long>(out.size()) ? out[static_cast<size_t>(j)] : 0.0f;
                dot += double(clip[i]) * y;
                a += double(clip[i]) * clip[i];
                b += double(y) * y;
            }
            if (a > 0 && b > 0) best = std::max(best, dot / std::sqrt(a * b));
        }
        size_t last = out.size();
        while (last > 0 && std::abs(out[last - 1]) < 0.01f * scale) --last;
        return Numbers{
            {"opened", 1},
            {"rate", double(rate)},
            {"frames", double(out.size())},
            {"energy_ratio", Energy(out, 0, out.size()) / (Energy(clip, 0, clip.size()) * scale * scale)},
            {"sounding_seconds", double(last - std::min(last, outStart)) / kRate},
            {"clip_seconds", jump->length()},
            {"correlation", best}};
    });
    for (const auto& [k, v] : r) std::cout << "  " << k << " = " << v << "\n";
    ASSERT_EQ(r["child_crashed"], 0);
    ASSERT_EQ(r["opened"], 1) << "the wave writer did not open";
    EXPECT_EQ(r["rate"], kRate);
    EXPECT_GT(r["frames"], r["clip_seconds"] * kRate);
    // The hop and nothing else: its energy at a quarter (half the amplitude), its length, its shape.
    EXPECT_NEAR(r["energy_ratio"], 1.0, 0.1);
    EXPECT_NEAR(r["sounding_seconds"], r["clip_seconds"], 0.02);
    EXPECT_GT(r["correlation"], 0.95);
}

TEST(OpenAlAudio, MuteSilencesTheMusicAndEffectsAlreadyPlayingAndUnmuteBringsThemBack) {
    TempDir dir;
    const fs::path wav = dir.path / "out.wav";
    Numbers r = InChild([&] {
        UseConfig(dir.path / "alsoft.conf", WaveConfig(wav));
        auto bank = hopper::SoundBank::Build();
        auto device = platform::CreateOpenAlDevice();
        if (!device) return Numbers{{"opened", 0}};
        int source = device->CreateSource();
        // Made now, not at their first play: the mixer runs on while a sound is made, and the timing
        // below must measure the mute alone.
        for (const char* name : {"theme", "fall", "coin"}) (void)bank.Get(name)->Samples();
        std::error_code ec;
        double atPlay = static_cast<double>(fs::file_size(wav, ec));
        device->Play(source, bank.Get("theme"), true);
        device->PlayOneShot(source, bank.Get("fall"), 1.0f);  // still sounding when the mute comes
        double atMute = PumpUntil(*device, wav, atPlay, 0.3, 0.6);
        device->SetMute(source, true);
        device->PlayOneShot(source, bank.Get("coin"), 1.0f);  // asked for while muted
        double atUnmute = PumpUntil(*device, wav, atMute, 0.3, 0.6);
        bool playingWhileMuted = device->IsPlaying(source);
        device->SetMute(source, false);
        double atEnd = PumpUntil(*device, wav, atUnmute, 0.2, 0.5);
        device.reset();

        int rate = 0;
        std::vector<float> out = ReadWav(wav, &rate);
        // File sizes lag the mixer by a buffer or two; keep well clear of each switch.
        auto frame = [&](double bytes, double plusSeconds) {
            return static_cast<size_t>(std::max(0.0, bytes / 4.0 + plusSeconds * kRate));
        };
        return Numbers{{"opened", 1},
                       {"playing_while_muted", playingWhileMuted ? 1.0 : 0.0},
                       {"rms_before", Rms(out, frame(atPlay, 0.1), frame(atMute, 0.0))},
                       {"muted_seconds", (atUnmute - atMute) / kBytesPerSecond},
                       {"rms_muted", Rms(out, frame(atMute, 0.1), frame(atUnmute, 0.0))},
                       {"rms_after", Rms(out, frame(atUnmute, 0.1), frame(atEnd, 0.0))}};
    });
    for (const auto& [k, v] : r) std::cout << "  " << k << " = " << v << "\n";
    ASSERT_EQ(r["child_crashed"], 0);
    ASSERT_EQ(r["opened"], 1) << "the wave writer did not open";
    EXPECT_GT(r["rms_before"], 0.02);
    ASSERT_GE(r["muted_seconds"], 0.25);
    EXPECT_LT(r["rms_muted"], 1e-4);
    EXPECT_EQ(r["playing_while_muted"], 1);  // muting is not stopping: the music goes on, unheard
    EXPECT_GT(r["rms_after"], 0.01);
}

TEST(OpenAlAudio, WithNoUsableDriverTheGameRunsSilentAndSaysSoOnce) {
    TempDir dir;
    Numbers r = InChild([&] {
        UseConfig(dir.path / "alsoft.conf", "[general]\ndrivers=none\n");
        engine::LogCapture log;
        auto device = platform::CreateAudioDeviceOrSilent();
        int source = device->CreateSource();
        device->Play(source, hopper::SoundBank::Build().Get("theme"), true);
        device->Update();
        return Numbers{{"silent", device->IsSilent() ? 1.0 : 0.0},
                       {"playing", device->IsPlaying(source) ? 1.0 : 0.0},
                       {"lines", double(log.lines().size())},
                       {"says_silent", double(log.Count("no output device, running silent"))}};
    });
    ASSERT_EQ(r["child_crashed"], 0);
    EXPECT_EQ(r["silent"], 1);
    EXPECT_EQ(r["playing"], 1);  // the game sees the same states as with sound
    EXPECT_EQ(r["lines"], 1);
    EXPECT_EQ(r["says_silent"], 1);
}

}  // namespace

#include "services/sound_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using hopper::SoundBank;

const SoundBank& Bank() {
    static const SoundBank bank = SoundBank::Build();
    return bank;
}

float Peak(const std::vector<float>& s) {
    float p = 0.0f;
    for (float v : s) p = std::max(p, std::abs(v));
    return p;
}

// Upward zero crossings a second over [from, to) of the clip: a rough pitch.
double Pitch(const engine::AudioClip& c, double from, double to) {
    size_t a = static_cast<size_t>(from * c.sampleRate), b = static_cast<size_t>(to * c.sampleRate);
    int n = 0;
    for (size_t i = a + 1; i < b; ++i)
        if (c.Samples()[i - 1] < 0.0f && c.Samples()[i] >= 0.0f) ++n;
    return n / (to - from);
}

// Start-up makes no sound: each is synthesised when it is first played, the same whenever that is.
TEST(SoundBank, EachSoundIsMadeWhenFirstUsed) {
    const SoundBank bank = SoundBank::Build();
    for (const auto& clip : bank.clips()) {
        EXPECT_TRUE(clip->samples.empty()) << clip->name;
        EXPECT_TRUE(clip->make) << clip->name;
    }
    EXPECT_EQ(bank.Get("coin")->Samples(), Bank().Get("coin")->Samples());
    for (const auto& clip : bank.clips())
        EXPECT_EQ(clip->samples.empty(), clip->name != "coin") << clip->name;
}

// A run that plays through a device that does not sound (headless, a check) still times each sound by
// its length: that length is known unmade, and it is the length of what is made.
TEST(SoundBank, ALengthIsKnownBeforeTheSoundIsMadeAndIsItsLength) {
    const SoundBank bank = SoundBank::Build();
    engine::RecordingAudioDevice device;
    const int source = device.CreateSource();
    for (const auto& clip : bank.clips()) {
        const float unmade = clip->length();
        EXPECT_FALSE(clip->empty()) << clip->name;
        device.Play(source, clip, false);
        device.PlayOneShot(source, clip, 1.0f);
        EXPECT_TRUE(clip->samples.empty()) << clip->name << " was made";
        EXPECT_GT(unmade, 0.0f) << clip->name;
        EXPECT_EQ(unmade, static_cast<float>(static_cast<double>(clip->Samples().size()) / clip->sampleRate))
            << clip->name;
    }
}

TEST(SoundBank, HasEverySoundByNameAndNothingElse) {
    ASSERT_EQ(Bank().clips().size(), 16u);
    for (size_t i = 0; i < SoundBank::kNames.size(); ++i) {
        auto clip = Bank().Get(SoundBank::kNames[i]);
        ASSERT_NE(clip, nullptr) << SoundBank::kNames[i];
        EXPECT_EQ(clip->name, SoundBank::kNames[i]);
        EXPECT_EQ(clip, Bank().clips()[i]);
        EXPECT_EQ(clip->sampleRate, SoundBank::kSampleRate);
    }
    EXPECT_EQ(Bank().Get("Jump"), nullptr);
    EXPECT_EQ(Bank().Get(""), nullptr);
}

// Lengths that fit what each sound marks: a hop is over before the next tap, the wheel ticks as long
// as it turns, the theme is a tune, not a jingle.
TEST(SoundBank, EachClipIsCleanAndFitsItsMoment) {
    struct Case {
        const char* name;
        float minSeconds, maxSeconds;
    };
    const Case cases[] = {{"theme", 8, 16},          {"jump", 0.08f, 0.2f},     {"trapExplosion", 0.4f, 1.5f},
                          {"trapSpike", 0.1f, 0.6f}, {"trapLava", 0.3f, 1.5f},  {"coin", 0.15f, 0.6f},
                          {"armor", 0.4f, 1.5f},     {"fall", 0.4f, 1.5f},      {"hornCar", 0.2f, 1.0f},
                          {"button", 0.02f, 0.15f},  {"spinWheel", 1.5f, 2.5f}, {"reward", 0.6f, 2.0f},
                          {"unlock", 0.5f, 2.0f},    {"birdTweet", 0.1f, 0.6f}, {"eagleComing", 0.5f, 1.8f},
                          {"gameOver", 0.8f, 2.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = Bank().Get(c.name);
        ASSERT_NE(clip, nullptr);
        ASSERT_FALSE(clip->Samples().empty());
        EXPECT_GE(clip->length(), c.minSeconds);
        EXPECT_LE(clip->length(), c.maxSeconds);
        EXPECT_TRUE(std::all_of(clip->Samples().begin(), clip->Samples().end(),
                                [](float v) { return std::isfinite(v); }));
        float peak = Peak(clip->Samples());
        EXPECT_GE(peak, 0.05f);
        EXPECT_LE(peak, 0.9f);
        // No click where the clip starts or stops.
        EXPECT_LE(std::abs(clip->Samples().front()), 0.01f);
        EXPECT_LE(std::abs(clip->Samples().back()), 0.01f);
    }
}

TEST(SoundBank, ThemeLoopsWithoutASeamAndSitsUnderTheEffects) {
    const auto& s = Bank().Get("theme")->Samples();
    float largestStep = 0.0f;
    for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
    float seam = std::abs(s.front() - s.back());
    EXPECT_LE(seam, 0.01f);
    EXPECT_LE(seam, largestStep);  // the jump back to the start is no bigger than any step inside the tune
    float theme = Peak(s);
    for (const auto& clip : Bank().clips()) {
        if (clip->name == "theme") continue;
        EXPECT_GT(Peak(clip->Samples()), theme) << clip->name;
    }
}

TEST(SoundBank, SweepsGoTheWayTheyMean) {
    struct Case {
        const char* name;
        bool rises;
    };
    for (Case c : {Case{"jump", true}, Case{"armor", true}, Case{"fall", false}, Case{"gameOver", false}}) {
        auto clip = Bank().Get(c.name);
        double half = clip->length() / 2;
        double early = Pitch(*clip, 0.0, half), late = Pitch(*clip, half, clip->length());
        EXPECT_EQ(late > early, c.rises) << c.name << " early " << early << " late " << late;
    }
}

TEST(SoundBank, IsTheSameOnEveryBuild) {
    SoundBank again = SoundBank::Build();
    for (size_t i = 0; i < again.clips().size(); ++i)
        EXPECT_EQ(again.clips()[i]->Samples(), Bank().clips()[i]->Samples()) << again.clips()[i]->name;
}

}  // namespace

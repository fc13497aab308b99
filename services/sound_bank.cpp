#include "services/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace hopper {
namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- building blocks ---------------------------------------------------------------------------

// Sine from a table: the theme alone needs millions of them, and start-up must stay quick.
class SineTable {
public:
    SineTable() {
        for (int i = 0; i <= kSize; ++i) table_[i] = static_cast<float>(std::sin(2.0 * kPi * i / kSize));
    }
    // phase in cycles, any value
    float operator()(double phase) const {
        // floor by truncation: std::floor is a library call on the baseline instruction set
        auto whole = static_cast<int64_t>(phase);
        if (phase < static_cast<double>(whole)) --whole;
        double p = (phase - static_cast<double>(whole)) * kSize;
        int i = std::min(static_cast<int>(p), kSize - 1);
        float f = static_cast<float>(p - i);
        return table_[i] + (table_[i + 1] - table_[i]) * f;
    }

private:
    static constexpr int kSize = 4096;
    float table_[kSize + 1];
};

const SineTable kSineTable;
const SineTable& Sin() {
    return kSineTable;
}

// exp(-t / tau) for t >= 0, from a short polynomial for 2^x: plenty for envelopes, and many times
// quicker than the library's.
float Decay(double t, double tau) {
    double y = -t / tau * 1.4426950408889634;  // log2(e)
    if (y < -60.0) return 0.0f;
    auto whole = static_cast<int64_t>(y);
    if (y < static_cast<double>(whole)) --whole;
    double f = y - static_cast<double>(whole);
    double p = 1.0 + f * (0.6931471805599453 +
                          f * (0.2402265069591007 +
                               f * (0.0555041086648216 + f * (0.0096181291076285 + f * 0.0013333558146428))));
    const uint64_t bits = static_cast<uint64_t>(whole + 1023) << 52;  // 2^whole, whole >= -61
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return static_cast<float>(p * scale);
}

// Our own noise so that the sounds never draw from (and never disturb) the game's seeded random source.
class Noise {
public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 1u) {}
    float operator()() {  // [-1, 1]
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<float>(s_ >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
    float Unit() { return 0.5f * ((*this)() + 1.0f); }  // [0, 1]

private:
    uint32_t s_;
};

// A smooth 0 -> 1 ramp over [0, 1]: ramps shaped like this never click.
float Ramp(double x) {
    if (x <= 0.0) return 0.0f;
    if (x >= 1.0) return 1.0f;
    float h = Sin()(0.25 * x);  // sin(pi x / 2) squared
    return h * h;
}

// Rises over `attack`, falls to zero over the last `release` seconds of `dur`.
float Edges(double t, double dur, double attack, double release) {
    if (t >= attack && t <= dur - release) return 1.0f;
    return Ramp(t / attack) * Ramp((dur - t) / release);
}

double Midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// An oscillator that follows a changing frequency without phase jumps.
struct Phase {
    double value = 0.0;
    double Step(double hz, int rate) {
        double v = value;
        value += hz / rate;
        if (value > 1e6) value -= std::floor(value);
        return v;
    }
};

// Sum of harmonics with the given weights: band-limited, so bright timbres stay clean. The higher
// harmonics come from the first by the angle-sum recurrence, one table look-up for all of them.
float Harmonics(double phase, std::initializer_list<float> weights) {
    const float s1 = Sin()(phase);
    const float twoCos = 2.0f * Sin()(phase + 0.25);
    float prev = 0.0f, cur = s1, sum = 0.0f;
    for (float w : weights) {
        sum += w * cur;
        float next = twoCos * cur - prev;
        prev = cur;
        cur = next;
    }
    return sum;
}

// Zavalishin's state-variable filter: stable while the cutoff sweeps.
class Svf {
public:
    struct Out {
        float low, band, high;
    };
    Out Step(float x, double cutoff, double q, int rate) {
        double g = std::tan(kPi * std::min(cutoff, 0.45 * rate) / rate);
        double k = 1.0 / q;
        double a1 = 1.0 / (1.0 + g * (g + k));
        double a2 = g * a1;
        double a3 = g * a2;
        double v3 = x - ic2_;
        double v1 = a1 * ic1_ + a2 * v3;
        double v2 = ic2_ + a2 * ic1_ + a3 * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        return {static_cast<float>(v2), static_cast<float>(v1), static_cast<float>(x - k * v1 - v2)};
    }

private:
    double ic1_ = 0.0, ic2_ = 0.0;
};

using Samples = std::vector<float>;

size_t SampleCount(double seconds, int rate) {
    return static_cast<size_t>(std::lround(seconds * rate));
}

Samples Silence(double seconds, int rate) {
    return Samples(SampleCount(seconds, rate), 0.0f);
}

// Adds f(t) to `out` from `start` seconds on for `dur` seconds, t counted from the start.
template <class F>
void Add(Samples& out, int rate, double start, double dur, F&& f) {
    const long n = static_cast<long>(out.size());
    const long first = std::lround(start * rate);
    const long count = std::lround(dur * rate);
    for (long i = 0; i < count; ++i) {
        long at = first + i;
        if (at < 0 || at >= n) continue;
        out[static_cast<size_t>(at)] += f(static_cast<double>(i) / rate);
    }
}

// Scales the clip to its peak: every sound gets its place in the mix, none can clip.
void Normalise(Samples& s, float peak) {
    float top = 0.0f;
    for (float v : s) top = std::max(top, std::abs(v));
    if (top <= 0.0f) return;
    const float k = peak / top;
    for (float& v : s) v *= k;
}

// Takes out any slow offset (filtered noise drifts) so that the clip starts and ends on the centre line.
void RemoveOffset(Samples& s, int rate) {
    const double a = std::exp(-2.0 * kPi * 20.0 / rate);
    double prevIn = 0.0, prevOut = 0.0;
    for (float& v : s) {
        double out = a * (prevOut + v - prevIn);
        prevIn = v;
        prevOut = out;
        v = static_cast<float>(out);
    }
}

// ---- the sounds ---------------------------------------------------------------------------------

// A springy hop: a quick upward sweep with a wobble.
Samples Jump(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Phase ph;
    Add(s, rate, 0.0, dur, [&](double t) {
        double hz = 260.0 * std::pow(2.6, t / dur) * (1.0 + 0.06 * Sin()(38.0 * t));
        double p = ph.Step(hz, rate);
        return Harmonics(p, {1.0f, 0.25f, 0.08f}) * Decay(t, 0.08) * Edges(t, dur, 0.004, 0.025);
    });
    return s;
}

// A noise burst that darkens as it dies, over a deep thump.
Samples TrapExplosion(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Noise noise(0xB0014u);
    Svf filter;
    Phase thump;
    Add(s, rate, 0.0, dur, [&](double t) {
        float burst = filter.Step(noise(), 150.0 + 4000.0 * Decay(t, 0.15), 0.8, rate).low;
        float crackle = noise.Unit() > 0.9985f ? noise() * Decay(t, 0.35) : 0.0f;
        double hz = 38.0 + 80.0 * Decay(t, 0.1);
        float low = Sin()(thump.Step(hz, rate)) * Decay(t, 0.22);
        return (1.1f * burst * Decay(t, 0.28) + 0.9f * low + 0.5f * crackle) * Edges(t, dur, 0.003, 0.12);
    });
    RemoveOffset(s, rate);
    return s;
}

// A metallic stab: clashing partials that ring briefly after a sharp hit.
Samples TrapSpike(int rate, double dur) {
    Samples s = Silence(dur, rate);
    const double f0 = 620.0;
    const double ratio[] = {1.0, 1.48, 2.17, 2.93, 3.71, 4.87};
    const double amp[] = {1.0, 0.7, 0.55, 0.4, 0.3, 0.2};
    const double tau[] = {0.18, 0.12, 0.09, 0.07, 0.05, 0.04};
    Noise noise(0x5B1CEu);
    Svf hiss;
    Add(s, rate, 0.0, dur, [&](double t) {
        double bend = 1.0 + 0.03 * Decay(t, 0.02);
        double v = 0.0;
        for (int i = 0; i < 6; ++i) v += amp[i] * Decay(t, tau[i]) * Sin()(f0 * ratio[i] * bend * t);
        float hit = hiss.Step(noise(), 4500.0, 0.7, rate).band * Decay(t, 0.008);
        return (static_cast<float>(v) + 1.5f * hit) * Edges(t, dur, 0.002, 0.05);
    });
    return s;
}

// Lava: a hiss that crackles, with a few slow bubbles under it.
Samples TrapLava(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Noise noise(0x1A7Au);
    Svf hiss;
    float flutter = 0.0f;
    Add(s, rate, 0.0, dur, [&](double t) {
        float h = hiss.Step(noise(), 3200.0, 0.6, rate).high;
        flutter += 0.004f * (noise.Unit() - flutter);  // slow random swell: a sizzle, not a steady hiss
        float crack = noise.Unit() > 0.998f ? 2.5f : 1.0f;
        return h * (0.4f + 1.6f * flutter) * crack * static_cast<float>(1.0 - 0.5 * t / dur) *
               Edges(t, dur, 0.04, 0.3);
    });
    for (double start : {0.05, 0.22, 0.41, 0.6}) {
        Phase ph;
        const double len = 0.07;
        Add(s, rate, start, len, [&](double t) {
            double hz = 140.0 + 260.0 * t / len;  // a bubble rises as it pops
            return 0.35f * Sin()(ph.Step(hz, rate)) * Edges(t, len, 0.01, 0.04);
        });
    }
    RemoveOffset(s, rate);
    return s;
}

// A bright ding on two rising notes.
Samples Coin(int rate, double dur) {
    Samples s = Silence(dur, rate);
    const double first = 0.075;
    const double low = Midi(83), high = Midi(88);
    Add(s, rate, 0.0, first + 0.006, [&](double t) {
        return Harmonics(low * t, {1.0f, 0.3f, 0.1f}) * Edges(t, first + 0.006, 0.003, 0.006);
    });
    const double tail = dur - first;
    Add(s, rate, first, tail, [&](double t) {
        return Harmonics(high * t, {1.0f, 0.3f, 0.1f}) * Decay(t, 0.12) * Edges(t, tail, 0.003, 0.04);
    });
    return s;
}

// Power-up: a shimmering chorus that climbs two octaves, with sparkles on top.
Samples Armor(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Phase a, b, c;
    Add(s, rate, 0.0, dur, [&](double t) {
        double hz = 330.0 * std::pow(4.0, std::min(t / 0.7, 1.0));
        float v = Harmonics(a.Step(hz, rate), {1.0f, 0.3f}) +
                  Harmonics(b.Step(hz * 1.007, rate), {0.8f, 0.2f}) +
                  Harmonics(c.Step(hz * 0.993, rate), {0.8f, 0.2f});
        float tremolo = static_cast<float>(0.75 + 0.25 * Sin()(14.0 * t));
        return v * tremolo * Edges(t, dur, 0.02, 0.25);
    });
    Noise pick(0xA4A0u);
    for (int i = 0; i < 9; ++i) {
        double start = 0.1 + 0.07 * i + 0.02 * pick.Unit();
        double hz = 2200.0 + 2600.0 * pick.Unit();
        const double len = 0.09;
        Add(s, rate, start, len,
            [&](double t) { return 0.35f * Sin()(hz * t) * Decay(t, 0.025) * Edges(t, len, 0.002, 0.02); });
    }
    return s;
}

// A falling whistle.
Samples Fall(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Phase ph;
    Add(s, rate, 0.0, dur, [&](double t) {
        double hz = 1500.0 * std::pow(250.0 / 1500.0, t / dur) * (1.0 + 0.015 * Sin()(6.0 * t));
        return Harmonics(ph.Step(hz, rate), {1.0f, 0.12f}) * static_cast<float>(1.0 - 0.4 * t / dur) *
               Edges(t, dur, 0.015, 0.15);
    });
    return s;
}

// Honk-honk: two short blasts, each two horn tones at once.
Samples HornCar(int rate, double dur) {
    Samples s = Silence(dur, rate);
    for (auto [start, len] : {std::pair{0.0, 0.2}, std::pair{0.27, 0.28}}) {
        Phase lo, hi;
        Add(s, rate, start, len, [&, len = len](double t) {
            double droop = 1.0 - 0.01 * t / len;
            std::initializer_list<float> brass = {1.0f, 0.55f, 0.4f, 0.25f, 0.18f, 0.1f, 0.06f};
            float v = Harmonics(lo.Step(392.0 * droop, rate), brass) +
                      Harmonics(hi.Step(494.0 * droop, rate), brass);
            return v * Edges(t, len, 0.008, 0.03);
        });
    }
    return s;
}

// A soft pop for buttons.
Samples Button(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Phase ph;
    Noise noise(0xC11Cu);
    Add(s, rate, 0.0, dur, [&](double t) {
        double hz = 500.0 + 600.0 * Decay(t, 0.015);
        float tone = Sin()(ph.Step(hz, rate)) * Decay(t, 0.014);
        float tick = 0.15f * noise() * Decay(t, 0.003);
        return (tone + tick) * Edges(t, dur, 0.0015, 0.02);
    });
    return s;
}

// The wheel's ratchet: ticks that come ever slower for two seconds.
Samples SpinWheel(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Noise noise(0x5714u);
    double t = 0.01;
    while (t < 1.88) {
        const double len = 0.035;
        float level = static_cast<float>(1.0 - 0.35 * t / dur);
        Svf band;
        Add(s, rate, t, len, [&](double u) {
            float click = 0.8f * Sin()(2400.0 * u) * Decay(u, 0.004) +
                          0.5f * Sin()(1200.0 * u) * Decay(u, 0.008) +
                          0.6f * band.Step(noise(), 3000.0, 1.5, rate).band * Decay(u, 0.003);
            return level * click * Edges(u, len, 0.0005, 0.01);
        });
        double x = t / 1.88;
        t += 0.045 + 0.175 * x * x;
    }
    return s;
}

// A brass-like voice for fanfares: brighter at the attack, mellowing as it holds.
float Brass(double phase, double t) {
    float bright = static_cast<float>(0.5 + 0.5 * Decay(t, 0.08));
    return Harmonics(phase,
                     {1.0f, 0.6f * bright, 0.45f * bright, 0.3f * bright, 0.18f * bright, 0.1f * bright});
}

// A fanfare: a quick arpeggio up to a held chord.
Samples Reward(int rate, double dur) {
    Samples s = Silence(dur, rate);
    const int notes[] = {72, 76, 79};
    for (int i = 0; i < 3; ++i) {
        double start = 0.09 * i;
        double len = dur - start;
        const double hz = Midi(notes[i]);
        Add(s, rate, start, len, [&, i, len, hz](double t) {
            float hold = i == 0 ? 1.0f : 0.6f;
            return 0.55f * hold * Brass(hz * t, t) * Decay(t, 0.9) * Edges(t, len, 0.01, 0.3);
        });
    }
    const double top = 0.27;
    Phase ph;
    const double c6 = Midi(84);
    Add(s, rate, top, dur - top, [&](double t) {
        double hz = c6 * (1.0 + 0.005 * Sin()(5.5 * t) * Ramp(t / 0.2));
        return Brass(ph.Step(hz, rate), t) * Decay(t, 1.2) * Edges(t, dur - top, 0.01, 0.3);
    });
    return s;
}

// A bell: inharmonic partials, the higher ones fading first.
float Bell(double hz, double t, double decay) {
    return static_cast<float>(1.0 * Decay(t, decay) * Sin()(hz * t) +
                              0.5 * Decay(t, (decay * 0.6)) * Sin()(hz * 2.0 * t) +
                              0.35 * Decay(t, (decay * 0.4)) * Sin()(hz * 2.76 * t) +
                              0.2 * Decay(t, (decay * 0.25)) * Sin()(hz * 5.4 * t));
}

// Something magical opens: a rising peal of chimes over a glittering sweep.
Samples Unlock(int rate, double dur) {
    Samples s = Silence(dur, rate);
    const int notes[] = {88, 92, 95, 100};
    for (int i = 0; i < 4; ++i) {
        double start = 0.08 * i;
        double len = dur - start;
        const double hz = Midi(notes[i]) / 2.0;
        Add(s, rate, start, len,
            [&, len, hz](double t) { return Bell(hz, t, 0.45) * Edges(t, len, 0.003, 0.25); });
    }
    Phase ph;
    Add(s, rate, 0.0, 0.6, [&](double t) {
        double hz = 3000.0 + 3000.0 * t / 0.6;
        return 0.12f * Sin()(ph.Step(hz, rate)) * static_cast<float>(0.5 + 0.5 * Sin()(30.0 * t)) *
               Edges(t, 0.6, 0.05, 0.3);
    });
    return s;
}

// A small bird: three quick warbling chirps.
Samples BirdTweet(int rate, double dur) {
    Samples s = Silence(dur, rate);
    const double starts[] = {0.0, 0.11, 0.22};
    for (int i = 0; i < 3; ++i) {
        const double len = i == 2 ? 0.12 : 0.07;
        Phase ph;
        Add(s, rate, starts[i], len, [&, i, len](double t) {
            double x = t / len;
            double hz = i == 2 ? 4300.0 - 1400.0 * x : 2600.0 + 1700.0 * std::sqrt(x);
            hz *= 1.0 + 0.04 * Sin()(45.0 * t);
            return Sin()(ph.Step(hz, rate)) * static_cast<float>(Sin()(0.5 * x));
        });
    }
    return s;
}

// The eagle's screech: a rough cry that jumps up and sinks.
Samples EagleComing(int rate, double dur) {
    Samples s = Silence(dur, rate);
    Phase ph;
    Noise noise(0xEA61u);
    Svf rasp;
    Add(s, rate, 0.0, dur, [&](double t) {
        double hz = t < 0.1 ? 1800.0 + 800.0 * t / 0.1 : 2600.0 - 1100.0 * (t - 0.1) / (dur - 0.1);
        hz *= 1.0 + 0.04 * Sin()(90.0 * t);
        float cry = Harmonics(ph.Step(hz, rate), {1.0f, 0.5f, 0.3f, 0.15f, 0.08f});
        float air = rasp.Step(noise(), hz, 2.0, rate).band;
        float tremolo = static_cast<float>(0.8 + 0.2 * Sin()(11.0 * t));
        return (cry + 0.8f * air) * tremolo * Edges(t, dur, 0.06, 0.3);
    });
    return s;
}

// Three sad notes sinking, the last one held and wobbling.
Samples GameOver(int rate, double dur) {
    Samples s = Silence(dur, rate);
    const double starts[] = {0.0, 0.38, 0.76};
    const int notes[] = {67, 66, 65};
    for (int i = 0; i < 3; ++i) {
        double len = i == 2 ? dur - starts[i] : 0.36;
        Phase ph;
        const double note = Midi(notes[i]);
        Add(s, rate, starts[i], len, [&, i, len, note](double t) {
            double hz = note;
            if (i == 2) hz *= (1.0 + 0.012 * Sin()(5.0 * t) * Ramp(t / 0.25)) * (1.0 - 0.03 * t / len);
            // a muted "wah": the tone opens after the attack and closes again
            float open = static_cast<float>(0.35 + 0.65 * Sin()(0.5 * std::min(t / std::min(len, 0.4), 1.0)));
            float v =
                Harmonics(ph.Step(hz, rate), {1.0f, 0.45f * open, 0.3f * open, 0.18f * open, 0.1f * open});
            return v * Edges(t, len, 0.015, i == 2 ? 0.35 : 0.05);
        });
    }
    return s;
}

// The theme: eight bars of C, Am, F, G twice at 150 beats a minute, lead over bass, off-beat chords and
// a light kick and hat. Rendered around a ring so that the loop has no seam.
constexpr double kThemeEighth = 0.2;
constexpr int kThemeBars = 8;
Samples Theme(int rate, double dur) {
    const double eighth = kThemeEighth;
    const int bars = kThemeBars;
    Samples s = Silence(dur, rate);

    struct Note {
        int bar, at, len, midi;
    };
    // one bar a line
    // clang-format off
    static constexpr Note kLead[] = {
        {0, 0, 1, 64}, {0, 1, 1, 67}, {0, 2, 2, 72}, {0, 4, 1, 71}, {0, 5, 1, 72}, {0, 6, 2, 67},
        {1, 0, 2, 69}, {1, 2, 1, 64}, {1, 3, 1, 69}, {1, 4, 2, 72}, {1, 6, 1, 71}, {1, 7, 1, 69},
        {2, 0, 1, 65}, {2, 1, 1, 69}, {2, 2, 2, 72}, {2, 4, 1, 74}, {2, 5, 1, 72}, {2, 6, 2, 69},
        {3, 0, 2, 67}, {3, 2, 1, 71}, {3, 3, 1, 74}, {3, 4, 3, 67},
        {4, 0, 1, 72}, {4, 1, 1, 71}, {4, 2, 1, 72}, {4, 3, 1, 76}, {4, 4, 2, 74}, {4, 6, 2, 72},
        {5, 0, 1, 69}, {5, 1, 1, 72}, {5, 2, 2, 76}, {5, 4, 1, 74}, {5, 5, 1, 72}, {5, 6, 2, 69},
        {6, 0, 2, 65}, {6, 2, 1, 69}, {6, 3, 1, 72}, {6, 4, 2, 67}, {6, 6, 2, 71},
        {7, 0, 2, 74}, {7, 2, 2, 71}, {7, 4, 2, 67}};
    // clang-format on
    static constexpr int kChords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    static constexpr int kRoots[4] = {48, 45, 41, 43};

    // A note sounds the same wherever it falls, so each distinct one is made once and laid down at
    // every place it plays.
    std::map<std::pair<int, int>, Samples> made;
    auto lay = [&](double start, const Samples& note) {
        const size_t n = s.size();
        size_t at = static_cast<size_t>(std::lround(start * rate)) % n;
        for (float v : note) {
            s[at] += v;
            if (++at == n) at = 0;
        }
    };
    auto note = [&](int kind, int key, double len, auto&& voice) -> const Samples& {
        auto [it, fresh] = made.try_emplace({kind, key});
        if (fresh) {
            it->second = Silence(len, rate);
            Add(it->second, rate, 0.0, len, voice);
        }
        return it->second;
    };

    for (const Note& n : kLead) {
        const double gate = n.len * eighth * 0.9;
        const double hz = Midi(n.midi);
        lay((n.bar * 8 + n.at) * eighth,
            note(0, n.midi * 16 + n.len, gate, [&, gate, hz, ph = Phase{}](double t) mutable {
                double vib = 1.0 + 0.004 * Sin()(5.0 * t) * Ramp((t - 0.1) / 0.1);
                float body = 0.7f + 0.3f * Decay(t, 0.08);
                return 0.3f * Harmonics(ph.Step(hz * vib, rate), {1.0f, 0.35f, 0.15f, 0.08f}) * body *
                       Edges(t, gate, 0.006, 0.05);
            }));
    }
    const int pattern[4] = {0, 7, 12, 7};  // root, fifth, octave, fifth
    for (int bar = 0; bar < bars; ++bar) {
        const int chord = bar % 4;
        for (int beat = 0; beat < 4; ++beat) {
            const double gate = 2 * eighth * 0.8;
            const int midi = kRoots[chord] + pattern[beat];
            const double hz = Midi(midi);
            lay((bar * 8 + beat * 2) * eighth, note(1, midi, gate, [&, gate, hz](double t) {
                    float body = 0.6f + 0.4f * Decay(t, 0.1);
                    return 0.35f * Harmonics(hz * t, {1.0f, 0.2f, 0.05f}) * body *
                           Edges(t, gate, 0.005, 0.04);
                }));
        }
        const double c0 = Midi(kChords[chord][0]), c1 = Midi(kChords[chord][1]), c2 = Midi(kChords[chord][2]);
        const double stab = 0.18;
        const Samples& chordStab = note(2, chord, stab, [&](double t) {
            float v = Harmonics(c0 * t, {1.0f, 0.4f}) + Harmonics(c1 * t, {1.0f, 0.4f}) +
                      Harmonics(c2 * t, {1.0f, 0.4f});
            return 0.12f * v * Decay(t, 0.08) * Edges(t, stab, 0.004, 0.04);
        });
        const double kickLen = 0.15;
        const Samples& kick = note(3, 0, kickLen, [&, ph = Phase{}](double t) mutable {
            double hz = 45.0 + 85.0 * Decay(t, 0.03);
            return 0.35f * Sin()(ph.Step(hz, rate)) * Decay(t, 0.06) * Edges(t, kickLen, 0.002, 0.03);
        });
        const double hatLen = 0.04;
        const Samples& hat =
            note(4, bar % 2, hatLen, [&, noise = Noise(0x7E3Au + bar % 2), prev = 0.0f](double t) mutable {
                float x = noise();
                float high = x - prev;  // a first difference: the hiss of a closed hat
                prev = x;
                return 0.05f * high * Decay(t, 0.012) * Edges(t, hatLen, 0.001, 0.01);
            });
        for (int off = 1; off < 8; off += 2) {
            lay((bar * 8 + off) * eighth, chordStab);
            lay((bar * 8 + off) * eighth, hat);
        }
        for (int beat = 0; beat < 4; beat += 2) lay((bar * 8 + beat * 2) * eighth, kick);
    }
    return s;
}

struct Recipe {
    std::string_view name;
    Samples (*make)(int rate, double seconds);
    float peak;      // loudness in the mix; the music stays low so that the effects sit on top
    double seconds;  // its length: the samples are that many seconds of silence filled in
};

constexpr Recipe kRecipes[] = {{"theme", Theme, 0.3f, kThemeBars * 8 * kThemeEighth},
                               {"jump", Jump, 0.6f, 0.13},
                               {"trapExplosion", TrapExplosion, 0.85f, 1.0},
                               {"trapSpike", TrapSpike, 0.75f, 0.4},
                               {"trapLava", TrapLava, 0.55f, 0.9},
                               {"coin", Coin, 0.6f, 0.42},
                               {"armor", Armor, 0.55f, 0.9},
                               {"fall", Fall, 0.42f, 0.9},
                               {"hornCar", HornCar, 0.6f, 0.56},
                               {"button", Button, 0.5f, 0.07},
                               {"spinWheel", SpinWheel, 0.55f, 2.0},
                               {"reward", Reward, 0.65f, 1.3},
                               {"unlock", Unlock, 0.6f, 1.4},
                               {"birdTweet", BirdTweet, 0.4f, 0.4},
                               {"eagleComing", EagleComing, 0.6f, 1.1},
                               {"gameOver", GameOver, 0.5f, 1.6}};

}  // namespace

SoundBank SoundBank::Build(int sampleRate) {
    if (sampleRate < 8000) sampleRate = kSampleRate;
    SoundBank bank;
    bank.clips_.reserve(kNames.size());
    for (std::string_view name : kNames) {
        const Recipe* r = std::find_if(std::begin(kRecipes), std::end(kRecipes),
                                       [&](const Recipe& x) { return x.name == name; });
        auto clip = std::make_shared<engine::AudioClip>();
        clip->name = std::string(name);
        clip->sampleRate = sampleRate;
        clip->make = [r, sampleRate] {
            Samples s = r->make(sampleRate, r->seconds);
            Normalise(s, r->peak);
            return s;
        };
        clip->madeSize = SampleCount(r->seconds, sampleRate);
        bank.clips_.push_back(std::move(clip));
    }
    return bank;
}

engine::AudioClipPtr SoundBank::Get(std::string_view name) const {
    for (const auto& clip : clips_)
        if (clip->name == name) return clip;
    return nullptr;
}

}  // namespace hopper

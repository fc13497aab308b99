// The score server's check of a run, fed what a cheat may send: a replay text as it is, or one
// built from the bytes (any seed, animal, board, taps and claim). The check runs on the server's
// own threads, so whatever it is fed it must answer and never bring the process down: a verdict of
// the kinds a check gives, a one-line reason, no more frames played than the claim allows, and
// "verified" only for a run that makes exactly what it claims, the same again when asked twice.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "replay/replay.h"
#include "server/game_check.h"

using hopper::replay::Replay;
using hopper::replay::Side;
using hopper::server::Verdict;

namespace {

// Checks of long claims are bounded too, but a fuzzer wants many short ones.
constexpr int kMostFrames = 3000;

struct Bytes {
    const uint8_t* p;
    size_t n;
    uint32_t Take(int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i) {
            v = v << 8 | (n ? *p : 0);
            if (n) ++p, --n;
        }
        return v;
    }
};

// A replay that parses, from any bytes: the fuzzer then spends its time in the play, not the parse.
std::string Built(const uint8_t* data, size_t size) {
    Bytes b{data, size};
    static const char* kAnimals[] = {"CHICKEN", "CAT", "PIG", "EAGLE", "ELEPHANT", "NOBODY"};
    static const char* kCauses[] = {"fall", "ground", "eagle", "spike", "mud", "tnt", "lava", "enemy"};
    Replay r;
    r.seed = b.Take(4);
    r.character = kAnimals[b.Take(1) % 6];
    const uint32_t flags = b.Take(1);
    if (flags & 1) {
        r.board = "daily-2026-0" + std::to_string(1 + flags / 2 % 9) + "-1" + std::to_string(flags / 32 % 10);
        r.seed = hopper::replay::DailySeed(r.board).value_or(r.seed);
    }
    if (flags & 64) r.boardWidth = 5 + static_cast<int>(b.Take(1) % 5);
    r.frames = 1 + static_cast<int>(b.Take(2) % kMostFrames);
    r.score = static_cast<int>(b.Take(1));
    r.cause = kCauses[b.Take(1) % 8];
    int frame = 0;
    while (b.n >= 2) {
        frame += 1 + static_cast<int>(b.Take(1));
        const uint32_t t = b.Take(1);
        if (frame > r.frames) break;
        const int held = 1 + static_cast<int>(t >> 3);
        r.taps.push_back({frame, static_cast<Side>(t % 5), std::min(held, r.frames - frame + 1)});
        frame += r.taps.back().frames - 1;
    }
    return hopper::replay::WriteReplay(r);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::SetUpGame(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = size && data[0] == '{' ? std::string(reinterpret_cast<const char*>(data), size)
                                                      : Built(data, size);
    auto parsed = hopper::replay::ParseReplay(text);
    if (parsed.ok() && hopper::server::CheckFrameBound(parsed.value()) > kMostFrames) return 0;
    const Verdict v = hopper::server::CheckReplay(text);
    fuzz::Require(v.outcome != Verdict::Outcome::Busy && v.outcome != Verdict::Outcome::Failed,
                  "the check could not be made: " + v.reason, text);
    if (!parsed.ok()) {
        fuzz::Require(v.outcome != Verdict::Outcome::Verified, "a text that is not a replay was verified", text);
        fuzz::RequireOneLine(v.reason, text);
        return 0;
    }
    const Replay& r = parsed.value();
    fuzz::Require(v.simulated <= hopper::server::CheckFrameBound(r), "the check played past its bound", text);
    if (v.outcome != Verdict::Outcome::Verified) {
        fuzz::RequireOneLine(v.reason, text);
        fuzz::Require(!v.reason.empty(), "a refusal without a reason", text);
        return 0;
    }
    fuzz::Require(v.score == r.score && v.cause == r.cause && v.frames == r.frames,
                  "verified a run that does not make its claim", text);
    fuzz::Require(v.identity.size() == 64, "a verified run without an identity", text);
    const Verdict again = hopper::server::CheckReplay(text);
    fuzz::Require(again.outcome == v.outcome && again.identity == v.identity && again.simulated == v.simulated,
                  "the same replay checked twice gives two verdicts", text);
    return 0;
}

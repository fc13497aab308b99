#pragma once
// A recorded run: the few facts that decide it (seed, character, board width, taps) and what it
// claimed at the end (score, cause of death). Every row of the board draws from a stream made from
// the seed and the row's number, and everything else that decides a run from the run's own stream,
// seeded only by the seed, so these facts replay the run exactly.
//
// The file is small versioned JSON, one object:
//   {"format":"hopper-replay","version":1,"game":"0.1.0","seed":"5","character":"CHICKEN",
//    "boardWidth":7,"frames":466,"score":10,"cause":"ground","taps":[[70,"L"],[95,"R",4]]}
// The seed is a decimal string (a 64-bit value survives any JSON reader); a tap is [run frame, side].
// A run on a day's board says so with "board":"daily-YYYY-MM-DD" (its seed is that day's); a run on
// any seed has no "board" field, as files had before boards had names.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

namespace hopper::replay {

inline constexpr int kReplayVersion = 1;
// Which rules the run was played by. Raised whenever a change alters how a run plays, so a replay
// from other rules is reported as such instead of failing mysteriously.
inline constexpr const char* kGameVersion = "0.4.0";

// Bounds on what a replay may hold; anything beyond them is refused as unreadable.
inline constexpr size_t kMaxReplayBytes = 1u << 20;  // 1 MiB: hours of steady tapping
inline constexpr size_t kMaxTaps = 60000;
inline constexpr int kMaxRunFrames = 60 * 60 * 60 * 4;  // four hours at 60 frames a second

// What the steering saw of the player's finger.
enum class Side {
    Left,    // "L": a finger came down on the left half (a hop to the left)
    Right,   // "R": on the right half
    Middle,  // "M": exactly on the middle line (steers nowhere)
    Held,    // "H": a finger already down (it came down on a button or before the run)
    Button,  // "B": a finger on a button (pause); the steering leaves it alone
};

// `[frame, side]`, or `[frame, side, frames]` when the finger stayed down more than one frame.
struct Tap {
    int frame =
        0;  // run frame: 1 is the first frame after the run's scene loaded; paused frames do not count
    Side side = Side::Left;
    int frames = 1;  // how many frames, from `frame` on, the steering saw this finger
    bool operator==(const Tap&) const = default;
};

struct Replay {
    int version = kReplayVersion;
    std::string gameVersion = kGameVersion;
    uint64_t seed = 0;
    std::string character;      // upper-case character name, e.g. "CHICKEN"
    int boardWidth = 7;         // cells in a full row
    std::vector<Tap> taps;      // in order, never overlapping, all within the run's frames
    int frames = 0;             // run frames until the run was over (the frame it reached GameOver)
    int score = 0;              // claimed final score
    std::string cause;          // claimed cause of death: fall, ground, eagle, spike, mud, tnt, lava, enemy
    std::string board = "any";  // "any", or "daily-YYYY-MM-DD": the day's board everyone plays
    bool operator==(const Replay&) const = default;
};

// The boards a run is ranked on. Every player on a given day (UTC) plays the same board, whose seed
// comes from the date alone, so anyone can play it again and a server can check a run's claim to it.
inline constexpr const char* kAnyBoard = "any";
// "daily-YYYY-MM-DD" for a real date (years 2000 to 9999).
std::string DailyBoard(int year, int month, int day);
// Today's board, by the UTC date of the engine's clock (engine::Clock::UtcNow).
std::string TodaysBoard();
// The day's board at that instant, and how long until the next one starts (at UTC midnight).
std::string BoardAt(std::chrono::sys_time<std::chrono::milliseconds> at);
std::chrono::milliseconds UntilNextBoard(std::chrono::sys_time<std::chrono::milliseconds> at);
// The seed of a day's board; nothing when `board` is not a real day's board.
std::optional<uint64_t> DailySeed(std::string_view board);
// "any" or a real day's board.
bool IsBoardKind(std::string_view board);

// Strict: unknown fields, wrong types, out-of-range values, unordered taps, a text over
// kMaxReplayBytes are all refused with a one-line reason. Pure; safe from any thread.
engine::Result<Replay> ParseReplay(std::string_view text);
// Compact JSON ending in a newline; ParseReplay(WriteReplay(r)) == r. Pure; safe from any thread.
std::string WriteReplay(const Replay& replay);
// Reads and checks a replay file: at most kMaxReplayBytes are read; a missing, unreadable, damaged or
// cut-short file is an error naming the file.
engine::Result<Replay> ReadReplayFile(const std::string& path);

}  // namespace hopper::replay

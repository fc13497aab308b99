#pragma once
// A seeded stand-in player for long runs in tests and benchmarks: it hops onto the safe path when a
// step leads there, away from what blocks otherwise, and now and then its thumb slips. Its whims come
// from its own source, so it never draws on the game's random streams and a run stays the seed's.
#include <cstdint>

#include "engine/input.h"
#include "world/board_manager.h"

namespace hopper {

class PlayerController;

class Bot {
public:
    struct Style {
        int slipPercent = 8;            // how often a tap goes the other way
        bool seesBlocks = true;         // steers away from trees and rocks (else only toward the path)
        bool standsWhenBoxedIn = true;  // no tap when both cells ahead are blocked (the idle timer ends it)
    };

    Bot(uint64_t seed, Style style) : whim_(seed), style_(style) {}

    // Where to tap on a screen `screenWidth` pixels wide: a quarter in (left half, +x) or three
    // quarters (right half, +z); 0 when it chooses to stand still.
    float Choose(const PlayerController& player, const BoardManager& board, float screenWidth);

    // Whether the character takes a tap now: before the run's first hop, or standing after the last.
    static bool Ready(const PlayerController& player);

    // One frame's input for a screen of that size: a finger down at `tapX`, halfway up (0: no touch).
    static engine::InputFrame TapFrame(float tapX, int screenWidth, int screenHeight);

    // 0..99 from the bot's own source (for its pauses between taps).
    int Percent();

    // The board's record of the cell at (x, z), or null where the board has none.
    static const BoardManager::CellRecord* CellAt(const BoardManager& board, int x, int z);
    // A cell a hop can land on (what it holds may still kill).
    static bool Open(const BoardManager::CellRecord* cell);

private:
    uint64_t whim_;
    Style style_;
};

}  // namespace hopper

#pragma once
// The game's side of a run check: the run simulation plays each replay again, and stops as soon as
// the run it plays has ended or has gone where the replay's claim cannot follow, so a check costs
// what the run really lasts, never what the replay claims. The run's identity is what the play did
// (the frames of its hops, slides and bumps up to the last that scored, its score, cause, seed and
// board), so a copy of a run with taps added that change nothing is the same run.
#include <string>

#include "replay/replay.h"
#include "server/verifier.h"

namespace hopper::server {

// A run has not started until its first tap; a run still waiting this long is not played further
// (every frame of the wait would have to be played: what moves on the board moves while it waits).
inline constexpr int kMaxFramesBeforeStart = 60 * 60 * 5;
// After its last tap a run stands still, and a run that stands still ends within seconds (the idle
// timeout): this bound is far beyond any of them.
inline constexpr int kMaxFramesAfterLastTap = 60 * 30;

// The most frames a check of this replay can play: the end of its claim, or the end of what its
// taps can keep going, whichever comes first. Known before the check, so it can be paid for.
int CheckFrameBound(const replay::Replay& replay);

Verdict CheckReplay(const std::string& replayText);

// The digest a replay's text is known by (its parsed form, so layout does not count); empty when it
// is not a replay.
std::string ReplayDigest(const replay::Replay& replay);

}  // namespace hopper::server

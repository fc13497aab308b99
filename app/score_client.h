#pragma once
// Puts the score server's client in front of the local game-services client when a server is named
// (by --server or config.json's gameServices.server), so finished runs go to it and the leaderboard
// screen shows its board.
#include <string>

#include "app/watch_link.h"
#include "engine/result.h"
#include "flow/watching.h"

namespace hopper::app {

// `url` empty: the local client stays alone. Runs wait in `dataDir`/outbox until the server takes them.
// True when it was installed: the caller then ends it with EndScoreServerClient before leaving.
bool InstallScoreServerClient(const std::string& url, const std::string& dataDir);
// The name this player's runs go to the server under: config.json's, else the one the game made up
// (empty before it made one).
std::string ServerPlayer();
// How a player of the server's board is shown in a leaderboard row: a device id by its first 8
// digits, a chosen name whole up to 14 letters, a longer one cut to 12 and "..".
std::string BoardName(const std::string& player);
// The run `target` names, from `serverUrl` (the target's own server when it names one), waited for:
// the desktop's --watch, before the first frame. A run fetched is kept in `dataDir`/cache, and a kept
// one plays when the server cannot be reached.
engine::Result<WatchedRun> FetchWatchedRun(const WatchTarget& target, const std::string& serverUrl,
                                           const std::string& dataDir);
// Gives queued runs their last try, stops the sending thread and leaves no client installed.
void EndScoreServerClient();

}  // namespace hopper::app

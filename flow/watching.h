#pragma once
// A run watched rather than played: a leaderboard row's, a shared link's, the player's own best. It
// plays back from its replay in the game scene, at 1x, 2x or 4x, on a scratch store: the watched run
// picks up coins and sets scores as any run does, and none of it reaches the player's profile.
// Leaving brings the profile back exactly as it was. The store is switched between the two scenes,
// when no object of either is alive, so nothing of the run (its last frame, its teardown) writes to
// the player's store, and nothing of the menu writes to the scratch.
#include <string>

#include "replay/replay.h"

namespace hopper {

struct WatchedRun {
    replay::Replay run;
    std::string player;      // whose run it is, as the boards name them
    long long serverId = 0;  // the score server's id of the run (0: one kept on this device)
    bool yours = false;      // the player's own run
};

class Watching {
public:
    // The watched run, or nullptr when the game scene plays the player's own run.
    static const WatchedRun* Current();
    // Loads the game scene playing `run` back.
    static void Start(WatchedRun run);
    // The same for the first scene of the app, which its runner loads itself.
    static void Queue(WatchedRun run);
    // The same run again from its start.
    static void Again();
    // Back to `scene` (the main menu by default) with the player's profile.
    static void Leave(const std::string& scene = "InMenuV2");
    // Leaves, and the player's next runs are on the watched run's board: today's board when it was
    // today's, else the same seed.
    static void PlayTheBoard();

    // 1, 2 or 4: how many game frames a watched run steps in the time of one (the window's and the
    // page's frame loop read it; fixed-frame runs ignore it). 1 whenever nothing is watched.
    static int Speed();
    static void SetSpeed(int speed);

    // Called by the world between two scenes, with the next one's name.
    static void SceneChanging(const std::string& next);
    // The app is quitting: the player's store comes back (to be saved) whatever is on screen.
    static void Quit();
};

}  // namespace hopper

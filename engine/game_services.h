#pragma once
// The game-services platform as the game sees it: sign in, post a score to a leaderboard, report an
// achievement's progress, open the leaderboard and achievement screens. The app installs the client
// that ships; tests install their own. Callbacks run on the frame thread.
#include <functional>
#include <memory>
#include <string>

namespace engine {

class GameServices {
public:
    virtual ~GameServices() = default;
    // Configure with default settings, initialise, debug log on, activate: one step here.
    virtual void Activate(bool debugLog) = 0;
    virtual void SignIn(std::function<void(bool success)> done) = 0;
    virtual bool IsSignedIn() const = 0;
    virtual void ReportScore(long long score, const std::string& leaderboardId,
                             std::function<void(bool)> done) = 0;
    virtual void ReportProgress(const std::string& achievementId, double progress,
                                std::function<void(bool)> done) = 0;
    virtual void ShowLeaderboardUI() = 0;
    virtual void ShowAchievementsUI() = 0;
    // Once a frame with the frame's real duration.
    virtual void Update(float realDeltaSeconds) {}
};

// The app-wide client. Until one is installed, sign-in always fails and nothing is posted.
class Social {
public:
    static void SetService(std::unique_ptr<GameServices> service);
    static GameServices& Service();
};

}  // namespace engine

#pragma once
// The game-services client that ships: a local player who is signed in on request (answers come
// on the next frame, as a remote service's would), a high-score table and a set of unlocked
// achievements kept in the secure store like every other saved value, and the data of its two screens (the
// leaderboard and the achievement list) for the screens to draw while one is open.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/game_services.h"
#include "services/services_config.h"

namespace hopper {

class LocalGameServices final : public engine::GameServices {
public:
    enum class Screen { None, Leaderboard, Achievements };
    struct ScoreRow {
        int rank = 0;
        std::string player;
        long long score = 0;
    };
    struct AchievementRow {
        std::string key;         // achievement_unlock_cat, ...
        std::string identifier;  // what the game reported
        bool unlocked = false;
    };

    static constexpr int kTableSize = 10;
    // The plain entries earlier versions kept both in; they are moved into the secure store (as
    // Helper::Const::KEY_LEADERBOARD and KEY_ACHIEVEMENTS) the first time the store is ready.
    static constexpr const char* kOldScoresEntry = "LocalGameServices.scores";
    static constexpr const char* kOldAchievementsEntry = "LocalGameServices.achievements";

    explicit LocalGameServices(GameServicesConfig config = {});

    // The one the app installed, or nullptr when another client runs (the screens ask here).
    static LocalGameServices* Installed();

    void Activate(bool debugLog) override;
    void SignIn(std::function<void(bool success)> done) override;
    bool IsSignedIn() const override { return signedIn_; }
    void ReportScore(long long score, const std::string& leaderboardId,
                     std::function<void(bool)> done) override;
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool)> done) override;
    void ShowLeaderboardUI() override;
    void ShowAchievementsUI() override;
    void Update(float realDeltaSeconds) override;

    // The screens.
    Screen screen() const { return screen_; }
    void CloseScreen() { screen_ = Screen::None; }
    // Best first, at most kTableSize rows.
    std::vector<ScoreRow> Leaderboard() const;
    // Every configured achievement in table order, unlocked or not.
    std::vector<AchievementRow> Achievements() const;
    bool IsUnlocked(const std::string& identifier) const;

    GameServicesConfig& config() { return config_; }

    // A board kept elsewhere (the score server's), shown instead of the local table whenever it has
    // an answer; nullopt falls back to the local table. BoardChanged tells an open screen to refill.
    using BoardSource = std::function<std::optional<std::vector<ScoreRow>>()>;
    void SetBoardSource(BoardSource source) { boardSource_ = std::move(source); }
    void BoardChanged() { ++boardVersion_; }
    int boardVersion() const { return boardVersion_; }
    // `front` is installed as the app-wide client and forwards to `behind`: the screens still find
    // `behind` through Installed().
    static void SetFront(const engine::GameServices* front, LocalGameServices* behind);

private:
    GameServicesConfig config_;
    bool signedIn_ = false;
    Screen screen_ = Screen::None;
    std::vector<std::function<void()>> answers_;  // delivered on the next Update
    BoardSource boardSource_;
    int boardVersion_ = 0;
};

// Installs the local client with the loaded configuration as the app-wide client.
void InstallLocalGameServices();

}  // namespace hopper

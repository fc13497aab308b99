#pragma once
// The game-services client that ships: a local player who is signed in on request (answers come
// on the next frame, as a remote service's would), a high-score table and a set of unlocked
// achievements kept in the secure store like every other saved value, and the data of its two screens (the
// leaderboard and the achievement list) for the screens to draw while one is open.
#include <functional>
#include <memory>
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
        long long run = 0;  // the score server's run that made it (0: none to fetch)
        bool you = false;   // the player's own row
        // A run kept on this device that made it ("best", or a day's board for that day's best):
        // empty when none is kept.
        std::string kept;
    };
    // A run asked of the score server, to be watched.
    struct RunLookup {
        enum class State { Waiting, Ready, Missing, Unreachable } state = State::Waiting;
        std::string replay;  // the replay file's text, when Ready
        std::string player;  // as the board shows it
        bool yours = false;  // the player's own run
        long long score = 0;
        std::string why;  // when Missing or Unreachable
    };
    // The score server's side of the boards, when one is set: its rows (fetched, or kept from an
    // earlier answer), the player's standing and the runs behind the rows.
    class Remote {
    public:
        virtual ~Remote() = default;
        // Asks the server for the board again.
        virtual void Want(const std::string& board) = 0;
        // Its rows, shown instead of the local table; nullopt when the server never answered for it.
        virtual std::optional<std::vector<ScoreRow>> Rows(const std::string& board) = 0;
        // The player's own row on it; nullopt when they have none there (or nothing is known).
        virtual std::optional<ScoreRow> Standing(const std::string& board) = 0;
        // Whether the rows came from the server in this session, not only from what was kept.
        virtual bool Fresh(const std::string& board) = 0;
        // `again`: a run that could not be reached is asked for once more.
        virtual RunLookup Run(long long id, bool again) = 0;
        // The player's runs not sent yet.
        virtual size_t Waiting() = 0;
        // The server's id of the run just played (0 while it is not taken); whether it was refused.
        virtual long long LastSentId() = 0;
        virtual bool LastSentRefused() = 0;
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
    // The board of every run, and today's: what the leaderboard's two tabs show.
    static constexpr const char* kAllTime = "any";
    // Best first, at most kTableSize rows: the server's when one is set and has answered for that
    // board, else the local table for it.
    std::vector<ScoreRow> Leaderboard(const std::string& board = kAllTime) const;
    // The local table of a day's board (the local player's runs on it), kept beside the all-time one
    // for the last few days. False when it could not be stored.
    bool RecordDayScore(const std::string& board, long long score);
    // This device's own table of a board, whatever the server says.
    std::vector<ScoreRow> LocalRows(const std::string& board) const;
    // The player's own best on a board: the server's standing when one is set and has answered, or
    // this device's best when that is higher (not ranked yet: rank 0), else the local one.
    std::optional<ScoreRow> Standing(const std::string& board) const;
    // Tells the server client the board is on screen (nothing without a server).
    void WantBoard(const std::string& board);
    bool BoardIsFresh(const std::string& board) const { return remote_ && remote_->Fresh(board); }
    bool HasRemote() const { return remote_ != nullptr; }
    // Whether the board's rows are the server's (fresh or kept), so ranks are among all its players.
    bool RanksFromServer(const std::string& board) const { return remote_ && remote_->Rows(board).has_value(); }
    // How the fetch of a server's run stands; the first call starts it, and `again` starts it anew
    // after the server could not be reached.
    RunLookup LookUpRun(long long id, bool again = false);
    size_t RunsWaiting() const { return remote_ ? remote_->Waiting() : 0; }
    // The run just played, on the server: its id once the server has it (0 before, or without a
    // server), and whether the server refused it.
    long long LastSentId() const { return remote_ ? remote_->LastSentId() : 0; }
    bool LastSentRefused() const { return remote_ && remote_->LastSentRefused(); }
    // The runs this device keeps (its best, each day's best): which one made a local row (empty:
    // none) and its replay text. Set by the app, which keeps the replays.
    using KeptRunOf = std::function<std::string(const std::string& board, long long score)>;
    using KeptRunText = std::function<std::optional<std::string>(const std::string& name)>;
    void SetKeptRuns(KeptRunOf of, KeptRunText text) {
        keptRunOf_ = std::move(of);
        keptRunText_ = std::move(text);
    }
    std::optional<std::string> ReadKeptRun(const std::string& name) const {
        return keptRunText_ ? keptRunText_(name) : std::nullopt;
    }
    // Every configured achievement in table order, unlocked or not.
    std::vector<AchievementRow> Achievements() const;
    bool IsUnlocked(const std::string& identifier) const;

    GameServicesConfig& config() { return config_; }

    // The score server's boards, shown instead of the local tables whenever they have an answer.
    // BoardChanged tells an open screen to refill.
    void SetRemote(std::unique_ptr<Remote> remote) { remote_ = std::move(remote); }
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
    std::unique_ptr<Remote> remote_;
    KeptRunOf keptRunOf_;
    KeptRunText keptRunText_;
    int boardVersion_ = 0;
};

// Installs the local client with the loaded configuration as the app-wide client.
void InstallLocalGameServices();

}  // namespace hopper

#pragma once
// What the game's score-server clients share, whatever carries their requests: the runs waiting to
// be sent (kept where they survive a restart), what each answer means for a run, how long to wait
// before trying again, and the board the server sends back. The desktop carries the requests on a
// thread of its own with an HTTP library (http_game_services), the browser with its fetch
// (web/fetch_game_services); neither ever holds a frame. Nothing here touches a network or a
// backend, so the rules are the same on both and tested once.
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/game_services.h"
#include "engine/result.h"

namespace platform {

struct RemoteBoard {
    struct Row {
        int rank = 0;
        std::string player;
        long long score = 0;
    };
    std::vector<Row> rows;   // best first
    std::optional<Row> you;  // this player's standing; none before their first accepted run
};

// Who this game is on a server: the name its runs go under, and the token the server gave the first
// run it accepted under that name (every later run must carry it: the name is this game's).
struct ServerIdentity {
    std::string name;
    std::string token;    // empty until the name is claimed
    bool chosen = false;  // the player chose the name; else the game made it up and may make another
    bool operator==(const ServerIdentity&) const = default;
};

// A name for a player who chose none: "Player " and six letters and digits from the system's random
// source (never the device's id, which the board would publish).
std::string NewPlayerName();

struct ScoreServerOptions {
    std::string url;            // http://host:port
    std::string player;         // the name on the server's boards
    std::string token;          // the name's token, when it was claimed before
    bool chosenName = false;    // the player chose `player` (it is never changed for them)
    std::function<std::string()> newName = NewPlayerName;  // when a made-up name is another's
    // Where the identity comes from when the game can only read it later (its store is not open
    // yet): asked once a frame until it gives one; nothing is sent before. Without it the identity
    // is the three fields above.
    std::function<std::optional<ServerIdentity>()> identitySource;
    std::string board = "any";  // the board the leaderboard screen shows
    double retrySeconds = 5.0;  // the first wait after the server could not take a run; doubles
    double maxRetrySeconds = 120.0;
    int boardRows = 10;
};

// Where runs wait until the server has them: the desktop's outbox folder, the browser's storage.
class RunStore {
public:
    virtual ~RunStore() = default;
    // The waiting runs' names, oldest first.
    virtual std::vector<std::string> Waiting() const = 0;
    // Nothing when the run has gone or cannot be read (it is skipped, and stays where it is).
    virtual std::optional<std::string> Read(const std::string& name) const = 0;
    virtual engine::Status Add(const std::string& body) = 0;
    virtual void Remove(const std::string& name) = 0;
    // Refused for good: kept apart, never sent again.
    virtual void SetAside(const std::string& name) = 0;
};

// A new run's name: the time it was queued, then a counter, so names sort oldest first.
std::string NewRunName();

// One file a run (`<dir>/<name>.run`, written atomically), refused ones moved to `<dir>/refused/`.
class FileRunStore final : public RunStore {
public:
    explicit FileRunStore(std::string dir) : dir_(std::move(dir)) {}
    std::vector<std::string> Waiting() const override;
    std::optional<std::string> Read(const std::string& name) const override;
    engine::Status Add(const std::string& body) override;
    void Remove(const std::string& name) override;
    void SetAside(const std::string& name) override;

private:
    std::string dir_;
};

// What an answer to a posted run means for it: 200/201 the server has it; no answer, 429 or 5xx it
// waits and is tried again; 401/403 the name is another player's; any other status refuses it for
// good.
enum class Delivery { Taken, TryLater, NameTaken, Refused };
Delivery DeliveryOf(int status);  // 0: no answer came

// The body of POST /v1/runs.
std::string RunEnvelope(const std::string& player, const std::string& replay);
// A waiting run's envelope sent under `player` (runs queued before a rename, or under a device's id by
// an earlier version, go under the name of now); nothing when the envelope is not one.
std::optional<std::string> Readdressed(const std::string& envelope, const std::string& player);
// The path and query of the board request (GET), the player's name escaped.
std::string BoardRequest(const ScoreServerOptions& o, const std::string& player);
// The server's board answer; nothing when it is not one (the local table then stays on screen).
std::optional<RemoteBoard> ParseBoard(const std::string& body);

// The sending rounds over a store. A round takes the waiting runs oldest first, one in flight at a
// time; the first run the server cannot take now ends the round, and the next round waits
// retrySeconds, doubling up to maxRetrySeconds. A round that empties the store resets the wait, and
// the next one starts only when poked (a new run, a retry). What waits from an earlier session goes
// at the first call. Times are seconds on any steady clock. Not thread-safe: one caller drives it.
class ScoreOutbox {
public:
    ScoreOutbox(RunStore& store, const ScoreServerOptions& options);

    // Puts a run in the store and asks for a round.
    void Queue(const std::string& body);
    // Asks for a round as soon as no run is in flight.
    void Poke() { poked_ = true; }

    struct Post {
        std::string name, body;
        std::string token;  // for the Authorization header; empty before the name is claimed
    };
    // The next run to post, when a round is due at `now`; nothing while one is in flight.
    std::optional<Post> Next(double now);
    // The answer to the run Next gave: `status` 0 when none came, `body` then says why.
    void Answered(int status, const std::string& body, double now);

    // When the next round is due (infinity when nothing waits to be tried again).
    double DueAt() const { return poked_ ? 0.0 : due_; }
    const ServerIdentity& identity() const { return identity_; }
    // The identity the game has kept; until one is set (a name), no run is sent.
    void SetIdentity(ServerIdentity identity);
    // The identity as it is now, once it changed (a claim, a new name): the game keeps it.
    std::optional<ServerIdentity> TakeIdentityChange();
    bool InFlight() const { return inFlight_.has_value(); }
    // Lines for the game's log since the last call.
    std::vector<std::string> TakeMessages();

private:
    void EndRound(bool reached, double now);
    void SetAside(const std::string& name, int status, const std::string& why);

    RunStore& store_;
    const ScoreServerOptions o_;
    ServerIdentity identity_;
    bool identityChanged_ = false;
    int renames_ = 0;  // made-up names found taken this session
    static constexpr int kMaxRenames = 5;
    std::vector<std::string> round_;  // names still to try in this round, next last
    bool inRound_ = false;
    std::optional<std::string> inFlight_;
    bool poked_ = false;
    double due_ = 0.0;
    double delay_;
    std::vector<std::string> messages_;
};

// A game-services client that does everything the client it wraps does (sign-in, achievements, the
// local table) and also sends every finished run's replay to a score server, which plays it again
// and ranks the score it really makes; the leaderboard screen then shows the server's board. The
// transports differ in how a run reaches the outbox and how requests travel, nothing else.
class ScoreServerClient : public engine::GameServices {
public:
    ScoreServerClient(std::unique_ptr<engine::GameServices> inner, ScoreServerOptions options)
        : inner_(std::move(inner)),
          options_(std::move(options)),
          identity_{options_.player, options_.token, options_.chosenName},
          identityKnown_(!options_.identitySource) {}

    // A run that has just ended by a death, as its replay file holds it. It goes with the score
    // report that follows (a run whose score is not reported is not sent), once, and then waits in
    // the outbox until the server has it.
    void RunEnded(std::string replay) { ended_ = std::move(replay); }

    void Activate(bool debugLog) override { inner_->Activate(debugLog); }
    void SignIn(std::function<void(bool)> done) override { inner_->SignIn(std::move(done)); }
    bool IsSignedIn() const override { return inner_->IsSignedIn(); }
    void ReportScore(long long score, const std::string& leaderboardId, std::function<void(bool)> done) final;
    void ReportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool)> done) override {
        inner_->ReportProgress(achievementId, progress, std::move(done));
    }
    void ShowLeaderboardUI() final;
    void ShowAchievementsUI() override { inner_->ShowAchievementsUI(); }
    void Update(float realDeltaSeconds) final;

    const ScoreServerOptions& options() const { return options_; }
    // The latest board the server sent (frame thread); nothing until one came.
    const std::optional<RemoteBoard>& board() const { return board_; }
    // Called on the frame thread when a new board has come.
    std::function<void()> onBoard;
    // Who the game is on the server (frame thread): as the options said, until a claim or a rename.
    const ServerIdentity& identity() const { return identity_; }
    // Called on the frame thread when the identity changed: the game keeps it in its store.
    std::function<void(const ServerIdentity&)> onIdentity;

    // Runs still waiting to be sent.
    virtual size_t Waiting() const = 0;

protected:
    // A finished run's envelope, to be queued and sent.
    virtual void Send(std::string envelope) = 0;
    // The board is wanted on screen: fetch it.
    virtual void WantBoard() = 0;
    // Once a frame on the frame thread: log lines and a board that came are handed over here.
    virtual void Pump(float realDeltaSeconds) = 0;
    void BoardCame(RemoteBoard board);
    void IdentityChanged(ServerIdentity identity);
    // The identity the game kept is known now (frame thread): the transport's outbox takes it.
    virtual void IdentityReady(const ServerIdentity& identity) = 0;

private:
    std::unique_ptr<engine::GameServices> inner_;
    const ScoreServerOptions options_;
    std::optional<std::string> ended_;
    std::optional<RemoteBoard> board_;
    ServerIdentity identity_;
    bool identityKnown_;
};

}  // namespace platform

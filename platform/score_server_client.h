#pragma once
// What the game's score-server clients share, whatever carries their requests: the runs waiting to
// be sent (kept where they survive a restart), what each answer means for a run, how long to wait
// before trying again, and the board the server sends back. The desktop carries the requests on a
// thread of its own with an HTTP library (http_game_services), the browser with its fetch
// (web/fetch_game_services); neither ever holds a frame. Nothing here touches a network or a
// backend, so the rules are the same on both and tested once.
#include <functional>
#include <limits>
#include <map>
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
        long long run = 0;  // the run that made the score (0: the server did not say)
    };
    std::vector<Row> rows;   // best first
    std::optional<Row> you;  // this player's standing; none before their first accepted run
};

// One accepted run as the server serves it, to be watched.
struct RemoteRun {
    long long id = 0;
    std::string player;
    std::string board;
    long long score = 0;
    std::string cause;
    std::string replay;  // the replay file's text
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
    double retrySeconds = 5.0;  // the first wait after the server could not take a run; doubles
    double maxRetrySeconds = 120.0;
    int boardRows = 10;
};

// What the client keeps so the boards and the watched runs are there offline: the last answer for
// each board and the runs fetched, by name ("board-any", "run-42"). Each is put whole or not at all;
// the oldest of a kind make room for new ones.
class TextCache {
public:
    virtual ~TextCache() = default;
    virtual std::optional<std::string> Get(const std::string& name) const = 0;
    virtual void Put(const std::string& name, const std::string& text) = 0;
    // A name is lower-case letters, digits and '-' (1 to 64 of them); any other is neither kept nor read.
    static bool IsName(const std::string& name);
};

// One file a name (`<dir>/<name>.json`, written atomically); past `keep` files of a kind (the part
// of the name before its first '-') the least recently written go.
class FileTextCache final : public TextCache {
public:
    explicit FileTextCache(std::string dir, size_t keep = 64) : dir_(std::move(dir)), keep_(keep) {}
    std::optional<std::string> Get(const std::string& name) const override;
    void Put(const std::string& name, const std::string& text) override;

private:
    std::string dir_;
    size_t keep_;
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
// The path and query of the request (GET) for `board`, with the player's standing on it when a
// player is named (escaped).
std::string BoardRequest(const ScoreServerOptions& o, const std::string& board, const std::string& player);
// The server's board answer; nothing when it is not one (the local table then stays on screen).
std::optional<RemoteBoard> ParseBoard(const std::string& body);
// The server's answer to GET /v1/runs/ID; nothing when it is not one.
std::optional<RemoteRun> ParseRun(const std::string& body);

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

    // Hears of each run the server took (its body as queued and the server's answer) and each it
    // refused for good (its body), on the thread that drives the outbox.
    std::function<void(const std::string& body, const std::string& answer)> onTaken;
    std::function<void(const std::string& body)> onRefused;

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
    // `cache` keeps the boards and runs fetched for offline use (null: nothing is kept).
    ScoreServerClient(std::unique_ptr<engine::GameServices> inner, ScoreServerOptions options,
                      std::unique_ptr<TextCache> cache = nullptr)
        : inner_(std::move(inner)),
          options_(std::move(options)),
          cache_(std::move(cache)),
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

    // ---- The boards (frame thread). The screen names the board it shows ("any", a day's board).
    // Asks the server for it (one request at a time per board); what the cache kept shows meanwhile.
    void WantBoard(const std::string& name);
    // The latest answer for that board, this session's or the cache's; nullptr when there is none.
    const RemoteBoard* Board(const std::string& name);
    // Whether the board shown came from the server in this session (not only from the cache).
    bool BoardIsFresh(const std::string& name) const;
    // Called on the frame thread when a board has come.
    std::function<void()> onBoard;

    // ---- The runs, to be watched (frame thread).
    enum class RunState {
        Waiting,      // asked for; no answer yet
        Ready,        // here (from the server or the cache)
        Missing,      // the server has no such run
        Unreachable,  // no answer, and the cache does not have it
    };
    struct RunFetch {
        RunState state = RunState::Waiting;
        RemoteRun run;    // when Ready
        std::string why;  // when not
    };
    // Starts the fetch the first time (the cache answers at once when it has the run), and after an
    // Unreachable only when `again`; otherwise it tells how the fetch stands.
    RunFetch WantRun(long long id, bool again = false);

    // ---- The run just played (frame thread): where it stands with the server, so it can be shared.
    struct SentRun {
        enum class State { None, Waiting, Taken, Refused } state = State::None;
        long long id = 0;  // when Taken: the server's id of it
    };
    const SentRun& LastSent() const { return lastSent_; }
    // Who the game is on the server (frame thread): as the options said, until a claim or a rename.
    const ServerIdentity& identity() const { return identity_; }
    // Called on the frame thread when the identity changed: the game keeps it in its store.
    std::function<void(const ServerIdentity&)> onIdentity;

    // Runs still waiting to be sent.
    virtual size_t Waiting() const = 0;

protected:
    // A finished run's envelope, to be queued and sent.
    virtual void Send(std::string envelope) = 0;
    // Starts a GET of `path` (with its query) on the server. `done` must be called later on the frame
    // thread, from Pump, with the status (0 when no answer came) and the body (or why none came).
    using Answer = std::function<void(int status, const std::string& body)>;
    virtual void Get(const std::string& path, Answer done) = 0;
    // Once a frame on the frame thread: log lines and the answers that came are handed over here.
    virtual void Pump(float realDeltaSeconds) = 0;
    // The outbox's news of a run, handed over on the frame thread.
    void RunTaken(const std::string& body, const std::string& answer);
    void RunRefused(const std::string& body);
    void IdentityChanged(ServerIdentity identity);
    // The identity the game kept is known now (frame thread): the transport's outbox takes it.
    virtual void IdentityReady(const ServerIdentity& identity) = 0;

private:
    std::unique_ptr<engine::GameServices> inner_;
    const ScoreServerOptions options_;
    std::optional<std::string> ended_;
    std::unique_ptr<TextCache> cache_;
    ServerIdentity identity_;
    bool identityKnown_;
    struct BoardSlot {
        std::optional<RemoteBoard> board;
        bool cacheRead = false;
        bool fresh = false;
        bool asking = false;
        bool again = false;  // asked for while an answer was on its way
    };
    std::map<std::string, BoardSlot> boards_;
    std::map<long long, RunFetch> runs_;
    std::string lastBody_;  // the envelope of the run just played
    SentRun lastSent_;
};

}  // namespace platform

/*
 * Sends finished runs to a score server and brings its boards and runs back, with the waiting runs
 * and the cached answers kept as files. A finished replay is wrapped in an envelope and handed to
 * the transport through Send. ScoreOutbox then takes stored runs one at a time: Next gives a post,
 * and Answered must report its outcome before Next gives another. The outcome decides whether the
 * run is removed, set aside, renamed or left for a later round. Boards and watched runs come
 * through Get, whose callbacks fill the slots that the screen reads and write the cache.
 */
#include "platform/score_server_client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <nlohmann/json.hpp>

#include "engine/crypto.h"
#include "engine/log.h"
#include "platform/atomic_file.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kRunSuffix = ".run";
// As a due time this keeps `now < due_` true for every finite clock value, so only a poke can
// start a round.
constexpr double kNever = std::numeric_limits<double>::infinity();

// Percent-encodes text for a query value, byte by byte, so a UTF-8 letter becomes several escapes.
// A space (0x20) gives "%20": the high four bits pick '2', the low four '0'. The byte must be
// unsigned, since a negative char would break both isalnum and the index into kHex.
std::string Escaped(const std::string& text) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

// The time is padded to 16 digits so that sorting the names as text also sorts them by time. The
// counter tells apart runs queued within the same millisecond.
std::string NewRunName() {
    static std::atomic<int> counter{0};
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    char name[48];
    std::snprintf(name, sizeof name, "%016lld-%04d", static_cast<long long>(now), counter++ % 10000);
    return name;
}

// ---- The outbox folder ---------------------------------------------------------------------------

std::vector<std::string> FileRunStore::Waiting() const {
    // A folder that does not exist yet sets `ec` and gives an empty list, not an error. The
    // "refused" subfolder is not entered, so runs set aside there do not come back.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == kRunSuffix)
            names.push_back(it->path().stem().string());
    // Directory order is unspecified; the sort is what gives the oldest-first order that the
    // sending rounds rely on.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> FileRunStore::Read(const std::string& name) const {
    auto body = ReadWholeFile((fs::path(dir_) / (name + kRunSuffix)).string());
    if (!body.ok() || !body.value()) return std::nullopt;
    return *body.value();
}

// The folder is made at the first run, not at construction. Each call makes a new name, so the
// same body added twice waits as two runs.
engine::Status FileRunStore::Add(const std::string& body) {
    engine::Status s = EnsureDirectory(dir_);
    if (!s.ok()) return s;
    return WriteFileAtomically((fs::path(dir_) / (NewRunName() + kRunSuffix)).string(), body);
}

// The error code overload keeps a run that is already gone, or any other file system failure, from
// throwing.
void FileRunStore::Remove(const std::string& name) {
    std::error_code ec;
    fs::remove(fs::path(dir_) / (name + kRunSuffix), ec);
}

void FileRunStore::SetAside(const std::string& name) {
    std::error_code ec;
    // The target folder has to exist before the rename, which does not create it.
    fs::create_directories(fs::path(dir_) / "refused", ec);
    fs::rename(fs::path(dir_) / (name + kRunSuffix), fs::path(dir_) / "refused" / (name + kRunSuffix), ec);
}

// ---- Requests and answers ------------------------------------------------------------------------

Delivery DeliveryOf(int status) {
    if (status == 200 || status == 201) return Delivery::Taken;
    if (status <= 0 || status == 429 || status >= 500) return Delivery::TryLater;
    if (status == 401 || status == 403) return Delivery::NameTaken;
    return Delivery::Refused;
}

std::string NewPlayerName() {
    // Letters that no other letter or pair reads as (no i/l, o, s, z, r+n, v+v ...), so the name is
    // one the server tells from its neighbours.
    static const char kAlphabet[] = "acdefhjkmnpqtuwxy";
    // One random byte makes one letter; when the crypto backend fails, each byte comes from
    // random_device instead.
    auto bytes = engine::CryptoBackendInstance().RandomBytes(6);
    std::string name = "Player ";
    for (size_t i = 0; i < 6; ++i) {
        const uint8_t b = bytes.ok() ? bytes.value()[i] : static_cast<uint8_t>(std::random_device{}());
        // sizeof counts the closing zero, hence the minus one, which leaves 17 letters. A byte of
        // 20 gives 20 % 17 = 3, the letter 'e'.
        name += kAlphabet[b % (sizeof kAlphabet - 1)];
    }
    return name;
}

std::string RunEnvelope(const std::string& player, const std::string& replay) {
    return json{{"player", player}, {"replay", replay}}.dump();
}

// Only the replay text is carried over; the old player and any other field are dropped. Parsing
// with exceptions off turns bad JSON into a value that is not an object, which the next test
// catches.
std::optional<std::string> Readdressed(const std::string& envelope, const std::string& player) {
    json doc = json::parse(envelope, nullptr, false);
    if (!doc.is_object() || !doc.contains("replay") || !doc["replay"].is_string()) return std::nullopt;
    return RunEnvelope(player, doc["replay"].get<std::string>());
}

// For the board "any" with 10 rows and no player this gives "/v1/leaderboard?board=any&limit=10";
// the player "Player acd" adds "&player=Player%20acd".
std::string BoardRequest(const ScoreServerOptions& o, const std::string& board, const std::string& player) {
    return "/v1/leaderboard?board=" + Escaped(board) + "&limit=" + std::to_string(o.boardRows) +
           (player.empty() ? "" : "&player=" + Escaped(player));
}

std::optional<RemoteBoard> ParseBoard(const std::string& body) {
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_object() || !doc.contains("rows") || !doc["rows"].is_array()) return std::nullopt;
    // Checks one row before reading it: `contains` has to come before each `[]`, because indexing
    // a const object by a key it lacks is undefined.
    auto row = [](const json& j) -> std::optional<RemoteBoard::Row> {
        if (!j.is_object() || !j.contains("rank") || !j["rank"].is_number_integer() ||
            !j.contains("player") || !j["player"].is_string() || !j.contains("score") ||
            !j["score"].is_number_integer())
            return std::nullopt;
        // A server from before runs could be watched names none.
        const long long run = j.contains("run") && j["run"].is_number_integer() ? j["run"].get<long long>() : 0;
        return RemoteBoard::Row{j["rank"].get<int>(), j["player"].get<std::string>(),
                                j["score"].get<long long>(), run > 0 ? run : 0};
    };
    RemoteBoard b;
    // A malformed row is left out and the others still show; only a missing or wrong `rows` array
    // rejects the whole answer.
    for (const json& j : doc["rows"])
        if (auto r = row(j)) b.rows.push_back(*r);
    // A null or incomplete `player` fails the row test, which leaves `you` empty.
    if (doc.contains("player")) b.you = row(doc["player"]);
    return b;
}

// All six fields must be there with the right type, or there is no run at all; extra fields are
// ignored.
std::optional<RemoteRun> ParseRun(const std::string& body) {
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    auto text = [&](const char* k) { return doc.contains(k) && doc[k].is_string(); };
    auto number = [&](const char* k) { return doc.contains(k) && doc[k].is_number_integer(); };
    if (!number("id") || !text("player") || !text("board") || !number("score") || !text("cause") ||
        !text("replay"))
        return std::nullopt;
    return RemoteRun{doc["id"].get<long long>(),      doc["player"].get<std::string>(),
                     doc["board"].get<std::string>(), doc["score"].get<long long>(),
                     doc["cause"].get<std::string>(), doc["replay"].get<std::string>()};
}

// ---- The cache -----------------------------------------------------------------------------------

bool TextCache::IsName(const std::string& name) {
    // With neither '.' nor '/' allowed, a name cannot lead the path built from it out of the cache
    // folder.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::optional<std::string> FileTextCache::Get(const std::string& name) const {
    if (!IsName(name)) return std::nullopt;
    // A file over 4 MiB (4 << 20 bytes) counts as not cached.
    auto text = ReadFileCapped((fs::path(dir_) / (name + ".json")).string(), 4u << 20);
    if (!text.ok() || !text.value() || text.value()->tooLarge) return std::nullopt;
    return std::move(text.value()->bytes);
}

void FileTextCache::Put(const std::string& name, const std::string& text) {
    if (!IsName(name) || !EnsureDirectory(dir_).ok()) return;
    // Lost in a power cut at worst: the server still has it.
    if (!WriteFileAtomically((fs::path(dir_) / (name + ".json")).string(), text, Durability::Lazy).ok()) return;
    // The kind keeps its dash: "board-any" gives "board-", so writing a board never pushes out a
    // "run-42".
    const std::string kind = name.substr(0, name.find('-') + 1);
    std::vector<std::pair<fs::file_time_type, fs::path>> same;
    std::error_code ec;
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (it->is_regular_file(ec) && it->path().extension() == ".json" && file.rfind(kind, 0) == 0)
            same.emplace_back(it->last_write_time(ec), it->path());
    }
    if (same.size() <= keep_) return;
    // Pairs sort by write time first, so the oldest come to the front. With 65 files and a keep of
    // 64 only index 0 satisfies i + 64 < 65, and one file goes.
    std::sort(same.begin(), same.end());
    for (size_t i = 0; i + keep_ < same.size(); ++i) fs::remove(same[i].second, ec);
}

// ---- The rounds ----------------------------------------------------------------------------------

ScoreOutbox::ScoreOutbox(RunStore& store, const ScoreServerOptions& options)
    : store_(store),
      o_(options),
      identity_{options.player, options.token, options.chosenName},
      delay_(options.retrySeconds) {}

// This does not mark the identity as changed: it came from the game, so TakeIdentityChange has
// nothing to hand back.
void ScoreOutbox::SetIdentity(ServerIdentity identity) {
    identity_ = std::move(identity);
    poked_ = true;  // what waited for a name goes now
}

std::optional<ServerIdentity> ScoreOutbox::TakeIdentityChange() {
    if (!identityChanged_) return std::nullopt;
    identityChanged_ = false;
    return identity_;
}

// The poke is made even while a round is running. That round works from the list it took at its
// start, so the new run goes in the round that follows.
void ScoreOutbox::Queue(const std::string& body) {
    if (engine::Status s = store_.Add(body); !s.ok())
        messages_.push_back("score server: a run could not be queued: " + s.error());
    poked_ = true;
}

// Opens a round if one is due, then gives its next readable run. Once a round is open the due time
// is no longer looked at, so its runs follow each other as fast as the answers come.
std::optional<ScoreOutbox::Post> ScoreOutbox::Next(double now) {
    if (inFlight_ || identity_.name.empty()) return std::nullopt;
    if (!inRound_) {
        if (!poked_ && now < due_) return std::nullopt;
        poked_ = false;
        round_ = store_.Waiting();
        // The next run is taken from the back, so the oldest must be last: A, B, C becomes C, B, A
        // and A goes first.
        std::reverse(round_.begin(), round_.end());
        inRound_ = true;
    }
    while (!round_.empty()) {
        std::string name = std::move(round_.back());
        round_.pop_back();
        if (std::optional<std::string> body = store_.Read(name)) {
            // The name is put in at sending time, so a rename also covers runs stored before it.
            // The stored file keeps its original text.
            std::optional<std::string> sent = Readdressed(*body, identity_.name);
            if (!sent) {
                SetAside(name, 0, "its envelope cannot be read");
                continue;
            }
            // Copied before `name` is moved into the post on the next line.
            inFlight_ = name;
            return Post{std::move(name), std::move(*sent), identity_.token};
        }
    }
    EndRound(true, now);
    return std::nullopt;
}

void ScoreOutbox::Answered(int status, const std::string& body, double now) {
    // An answer with no run in flight, such as a second one for the same post, changes nothing.
    if (!inFlight_) return;
    const std::string name = std::move(*inFlight_);
    inFlight_.reset();
    json answer = json::parse(body, nullptr, false);
    const std::string why = answer.is_object() ? answer.value("reason", answer.value("error", "")) : "";
    switch (DeliveryOf(status)) {
        case Delivery::Taken:
            // The body is read back from the store, so the listener must be called before Remove
            // deletes it.
            if (onTaken)
                if (std::optional<std::string> sent = store_.Read(name)) onTaken(*sent, body);
            store_.Remove(name);
            // The run that claimed the name brings its token: from now on the name is this game's.
            if (answer.is_object() && answer.contains("token") && answer["token"].is_string()) {
                identity_.token = answer["token"].get<std::string>();
                identityChanged_ = true;
                messages_.push_back("score server: the name " + identity_.name + " is now this game's on " + o_.url);
            }
            break;
        case Delivery::NameTaken:
            // A made-up name that someone else has (or a claim this game lost): another name, and
            // the same run again. A chosen name is the player's to change.
            if (!identity_.chosen && o_.newName && renames_ < kMaxRenames) {
                // At most kMaxRenames (5) new names are tried in a session; after that the run is
                // set aside like one under a chosen name.
                ++renames_;
                const std::string before = identity_.name;
                // The token is emptied with the name, since it belonged to the old one.
                identity_ = ServerIdentity{o_.newName(), "", false};
                identityChanged_ = true;
                messages_.push_back("score server: the name " + before + " is another player's on " + o_.url +
                                    "; runs go as " + identity_.name + " now");
                // The back of the list is what Next takes first, so this run goes again at once
                // under the new name. Returning here keeps the round open.
                round_.push_back(name);
                return;
            }
            SetAside(name, status,
                     why + (identity_.chosen ? " (choose another name: gameServices.server.player)" : ""));
            break;
        case Delivery::Refused:
            // It does not verify, or this server cannot read it: kept aside, not sent again.
            SetAside(name, status, why);
            break;
        case Delivery::TryLater: {
            // The run just tried was not removed from the store, so it is counted too.
            const size_t waiting = store_.Waiting().size();
            if (status <= 0)
                messages_.push_back("score server: " + o_.url + " cannot be reached (" + body + "); " +
                                    std::to_string(waiting) + " run(s) wait to be sent");
            else
                messages_.push_back("score server: busy (" + std::to_string(status) + "); " +
                                    std::to_string(waiting) + " run(s) wait to be sent");
            EndRound(false, now);
            return;
        }
    }
    // Ending the round with its last run resets the wait right away; otherwise the next call of
    // Next goes on with the list.
    if (round_.empty()) EndRound(true, now);
}

// The listener comes first because the run can no longer be read under its name once the store has
// moved it.
void ScoreOutbox::SetAside(const std::string& name, int status, const std::string& why) {
    if (onRefused)
        if (std::optional<std::string> sent = store_.Read(name)) onRefused(*sent);
    store_.SetAside(name);
    messages_.push_back("score server: a run was refused (" + std::to_string(status) + "): " + why);
}

void ScoreOutbox::EndRound(bool reached, double now) {
    inRound_ = false;
    round_.clear();
    if (reached) {
        delay_ = o_.retrySeconds;
        due_ = kNever;  // until the next run or retry
    } else {
        // With the defaults the waits run 5, 10, 20, 40, 80 and then 120 seconds, as 160 is cut to
        // the maximum. A poke starts a round without waiting for this time.
        due_ = now + delay_;
        delay_ = std::min(o_.maxRetrySeconds, delay_ * 2);
    }
}

std::vector<std::string> ScoreOutbox::TakeMessages() {
    std::vector<std::string> out;
    out.swap(messages_);
    return out;
}

// ---- The client ----------------------------------------------------------------------------------

void ScoreServerClient::ReportScore(long long score, const std::string& leaderboardId,
                                    std::function<void(bool)> done) {
    inner_->ReportScore(score, leaderboardId, std::move(done));
    if (!ended_) return;
    // Kept exactly as queued, because RunTaken and RunRefused recognise the run by comparing this
    // text. Both it and the Waiting state are set before Send, so news of the run finds them in
    // place.
    lastBody_ = RunEnvelope(identity_.name, *ended_);
    // Emptied so that a second score report does not send the same run again.
    ended_.reset();
    lastSent_ = SentRun{SentRun::State::Waiting, 0};
    Send(lastBody_);
}

// News of an older run, sent from the outbox after a newer one was played, does not match and is
// ignored. An answer without an integer id leaves the state at Waiting.
void ScoreServerClient::RunTaken(const std::string& body, const std::string& answer) {
    if (body != lastBody_ || lastSent_.state != SentRun::State::Waiting) return;
    json doc = json::parse(answer, nullptr, false);
    if (doc.is_object() && doc.contains("id") && doc["id"].is_number_integer())
        lastSent_ = SentRun{SentRun::State::Taken, doc["id"].get<long long>()};
}

void ScoreServerClient::RunRefused(const std::string& body) {
    if (body == lastBody_) lastSent_ = SentRun{SentRun::State::Refused, 0};
}

void ScoreServerClient::ShowLeaderboardUI() {
    inner_->ShowLeaderboardUI();
}

void ScoreServerClient::Update(float realDeltaSeconds) {
    inner_->Update(realDeltaSeconds);
    // The source is asked each frame until it answers, then never again. IdentityReady runs before
    // Pump, so the transport has the name within the same frame. onIdentity is not called, as the
    // game itself supplied this identity.
    if (!identityKnown_) {
        if (std::optional<ServerIdentity> id = options_.identitySource()) {
            identityKnown_ = true;
            identity_ = *id;
            IdentityReady(identity_);
        }
    }
    Pump(realDeltaSeconds);
}

void ScoreServerClient::WantBoard(const std::string& name) {
    BoardSlot& slot = boards_[name];
    // Asked while an answer is on its way: that answer may be from before what the screen wants to
    // see (a run just sent), so it is asked once more when it comes.
    if (slot.asking) {
        slot.again = true;
        return;
    }
    slot.asking = true;
    Get(BoardRequest(options_, name, identity_.name), [this, name](int status, const std::string& body) {
        BoardSlot& s = boards_[name];
        s.asking = false;
        // An answer overtaken by a newer ask is shown, but the board is fresh only with the next one.
        const bool overtaken = s.again;
        // Both flags must be clear before asking again, or WantBoard would only note the wish and
        // return. This happens even when the answer failed. `s` stays valid through the call
        // because map entries do not move.
        if (s.again) {
            s.again = false;
            WantBoard(name);
        }
        if (status != 200) return;  // what was shown stays
        std::optional<RemoteBoard> b = ParseBoard(body);
        if (!b) return;
        s.board = std::move(b);
        s.cacheRead = true;
        if (!overtaken) s.fresh = true;
        if (cache_) cache_->Put("board-" + name, body);
        if (onBoard) onBoard();
    });
}

// The cache is tried once per board, and `cacheRead` remembers a miss too, so calling this every
// frame does not keep reading the file. The next answer replaces the contents behind the returned
// pointer, so references to its rows should not be kept.
const RemoteBoard* ScoreServerClient::Board(const std::string& name) {
    auto it = boards_.find(name);
    if (it == boards_.end()) it = boards_.emplace(name, BoardSlot{}).first;
    BoardSlot& slot = it->second;
    if (!slot.board && !slot.cacheRead) {
        slot.cacheRead = true;
        if (cache_)
            if (std::optional<std::string> kept = cache_->Get("board-" + name)) slot.board = ParseBoard(*kept);
    }
    return slot.board ? &*slot.board : nullptr;
}

bool ScoreServerClient::BoardIsFresh(const std::string& name) const {
    auto it = boards_.find(name);
    return it != boards_.end() && it->second.fresh;
}

ScoreServerClient::RunFetch ScoreServerClient::WantRun(long long id, bool again) {
    auto it = runs_.find(id);
    // Ready, Waiting and Missing are final here, whatever `again` says; only Unreachable can be
    // asked anew.
    if (it != runs_.end() && (it->second.state != RunState::Unreachable || !again)) return it->second;
    const std::string name = "run-" + std::to_string(id);
    if (cache_)
        if (std::optional<std::string> kept = cache_->Get(name))
            if (std::optional<RemoteRun> run = ParseRun(*kept); run && run->id == id)
                return runs_[id] = RunFetch{RunState::Ready, std::move(*run), ""};
    // Entered before the request goes out, so that further calls find the Waiting entry and do not
    // send a second one.
    runs_[id] = RunFetch{RunState::Waiting, {}, ""};
    Get("/v1/runs/" + std::to_string(id), [this, id, name](int status, const std::string& body) {
        RunFetch& f = runs_[id];
        std::optional<RemoteRun> run = status == 200 ? ParseRun(body) : std::nullopt;
        // The id inside the body must match the one asked for, as with the cached copy above,
        // before the run is shown or kept.
        if (run && run->id == id) {
            f = RunFetch{RunState::Ready, std::move(*run), ""};
            if (cache_) cache_->Put(name, body);
        } else if (status == 404) {
            f = RunFetch{RunState::Missing, {}, "the server has no such run"};
        } else if (status == 0) {
            f = RunFetch{RunState::Unreachable, {}, options_.url + " cannot be reached (" + body + ")"};
        } else {
            // A 200 whose body is not the run asked for ends here as well, so it can be tried
            // again.
            f = RunFetch{RunState::Unreachable, {}, "the server answered " + std::to_string(status)};
        }
    });
    return runs_[id];
}

void ScoreServerClient::IdentityChanged(ServerIdentity identity) {
    // The comparison covers name, token and the chosen flag, so the game is told to store the
    // identity only when one of them differs.
    if (identity == identity_) return;
    identity_ = std::move(identity);
    if (onIdentity) onIdentity(identity_);
}

}  // namespace platform

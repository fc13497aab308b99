#include "server/api.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <unordered_map>
#include <nlohmann/json.hpp>

#include "replay/replay.h"
#include "server/game_check.h"
#include "server/http_server.h"
#include "server/log.h"
#include "server/metrics.h"
#include "server/player_names.h"

namespace hopper::server {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

void Answer(HttpResponse& res, int status, const json& body) {
    res.status = status;
    res.contentType = "application/json";
    res.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Refuse(HttpResponse& res, int status, const std::string& why) {
    Answer(res, status, {{"error", why}});
}

// "application/json" with any parameters ("; charset=utf-8") and in any case.
bool IsJson(const std::string* contentType) {
    if (!contentType) return false;
    std::string t = contentType->substr(0, contentType->find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t == "application/json";
}

// Whether the storage can take a write, asked of the database at most once a second (a health
// check that wrote on every call would be a load of its own); a run that could not be stored
// counts against it for a while, since a small probe may still fit where a run does not.
class StorageHealth {
public:
    explicit StorageHealth(Store& store) : store_(store) {}

    engine::Status Check() {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        if (probed_ && now - probedAt_ < std::chrono::seconds(1)) return Current(now);
        probe_ = store_.CheckWrite();
        probed_ = true;
        probedAt_ = now;
        return Current(now);
    }
    void WriteFailed(const std::string& why) {
        std::lock_guard lock(mutex_);
        failedAt_ = Clock::now();
        failure_ = why;
        failed_ = true;
    }

private:
    engine::Status Current(Clock::time_point now) const {
        if (!probe_.ok()) return probe_;
        if (failed_ && now - failedAt_ < std::chrono::seconds(5))
            return engine::Error{"a run could not be stored: " + failure_};
        return {};
    }

    Store& store_;
    std::mutex mutex_;
    bool probed_ = false;
    Clock::time_point probedAt_;
    engine::Status probe_;
    bool failed_ = false;
    Clock::time_point failedAt_;
    std::string failure_;
};

// Verdicts of replays checked before, by the replay's digest: a replay sent again (a retry, a copy)
// is answered from here instead of being played again. The oldest go first.
class KnownVerdicts {
public:
    explicit KnownVerdicts(size_t capacity) : capacity_(capacity) {}
    std::optional<Verdict> Find(const std::string& digest) {
        std::lock_guard lock(mutex_);
        auto it = byDigest_.find(digest);
        if (it == byDigest_.end()) return std::nullopt;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }
    void Keep(const Verdict& v) {
        if (capacity_ == 0 || v.digest.empty()) return;
        std::lock_guard lock(mutex_);
        if (auto it = byDigest_.find(v.digest); it != byDigest_.end()) return;
        order_.emplace_front(v.digest, v);
        byDigest_[v.digest] = order_.begin();
        while (order_.size() > capacity_) {
            byDigest_.erase(order_.back().first);
            order_.pop_back();
        }
    }

private:
    size_t capacity_;
    std::mutex mutex_;
    std::list<std::pair<std::string, Verdict>> order_;  // newest first
    std::unordered_map<std::string, std::list<std::pair<std::string, Verdict>>::iterator> byDigest_;
};

struct State {
    State(Store& s, RunChecker& c, const ApiLimits& l, Metrics& m)
        : store(s),
          checker(c),
          limits(l),
          metrics(m),
          limiter(l.requestsPerSecond, l.burst),
          frames(l.checkFramesPerMinute / 60.0, l.checkFramesPerMinute * 4),
          known(l.knownVerdicts),
          health(s) {}
    Store& store;
    RunChecker& checker;
    ApiLimits limits;
    Metrics& metrics;
    RateLimiter limiter;
    RateLimiter frames;  // run frames checked, per client address
    KnownVerdicts known;
    StorageHealth health;

    // A database call failed: counted, logged once, and the client told to come back.
    void StorageFailed(HttpResponse& res, const char* what, const std::string& why, bool write) {
        ++metrics.databaseErrors;
        LogEvent(LogLevel::Error, "storage_error", {{"call", what}, {"error", why}});
        if (write) health.WriteFailed(why);
        res.SetHeader("Retry-After", "2");
    }
};

// A row's name as the board shows it. Runs stored before names were claimed may carry a device's
// id as their name: shown as a name made from its hash, never as the id itself.
std::string ShownName(const std::string& player) {
    if (!LooksLikeDeviceId(player)) return player;
    return "player " + Sha256Hex(player).substr(0, 6);
}

bool Throttled(State& s, const HttpRequest& req, HttpResponse& res) {
    int retry = 1;
    if (s.limiter.Allow(req.client, std::chrono::steady_clock::now(), retry)) return false;
    res.SetHeader("Retry-After", std::to_string(retry));
    Refuse(res, 429, "too many requests from this address; slow down");
    return true;
}

void PostRun(State& s, const HttpRequest& req, HttpResponse& res) {
    if (Throttled(s, req, res)) return;
    if (!IsJson(req.Header("content-type"))) return Refuse(res, 415, "a run is sent as application/json");
    json doc = json::parse(req.body, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return Refuse(res, 400, "the body is not JSON");
    if (!doc.is_object()) return Refuse(res, 400, "the body must be a JSON object");
    auto player = doc.find("player");
    if (player == doc.end() || !player->is_string() || !IsPlayerId(player->get<std::string>()))
        return Refuse(
            res, 400,
            "player must be 1 to 40 letters, digits, spaces, '.', '_' or '-' (no space at either end)");
    auto replay = doc.find("replay");
    if (replay == doc.end() || !replay->is_string() || replay->get_ref<const std::string&>().empty())
        return Refuse(res, 400, "replay must be the replay file's text");
    const std::string& text = replay->get_ref<const std::string&>();
    const std::string& name = player->get_ref<const std::string&>();
    if (LooksLikeDeviceId(name)) return Refuse(res, 400, "player must be a name, not a device id");
    const std::string key = NameKey(name);
    if (key.empty()) return Refuse(res, 400, "player must have a letter or a digit in it");

    // Whose the name is, before the run costs a check: a claimed name takes posts with its token.
    const std::string* authorization = req.Header("authorization");
    const std::optional<std::string> token = BearerToken(authorization);
    if (authorization && !token) {
        res.SetHeader("WWW-Authenticate", "Bearer");
        return Refuse(res, 401, "the Authorization header must be: Bearer <the name's token>");
    }
    auto claim = s.store.FindClaim(key);
    if (!claim.ok()) {
        s.StorageFailed(res, "find claim", claim.error(), false);
        return Refuse(res, 503, "the run cannot be taken right now; send it again");
    }
    std::string tokenHash, newToken;
    if (claim.value()) {
        if (!token) {
            res.SetHeader("WWW-Authenticate", "Bearer");
            return Refuse(res, 401, "the name " + claim.value()->name + " is claimed: its runs carry its token");
        }
        if (!SameHash(TokenHash(*token), claim.value()->tokenHash))
            return Refuse(res, 403, "that token is not the token of " + claim.value()->name);
        tokenHash = claim.value()->tokenHash;
    } else {
        // A free name: the token is made now and goes back with the run that claims the name.
        newToken = NewToken();
        tokenHash = TokenHash(newToken);
    }

    // A closed board is refused before its run costs a check; a replay checked before is not checked
    // again; any other is paid for, in the frames it may play, before it is played.
    auto parsed = replay::ParseReplay(text);
    std::optional<Verdict> known;
    int bound = 0;
    if (parsed.ok()) {
        if (std::string closed = BoardClosed(parsed->board, std::chrono::system_clock::now(), s.limits);
            !closed.empty())
            return Answer(res, 422, {{"error", "the run does not verify"}, {"reason", closed}});
        known = s.known.Find(ReplayDigest(parsed.value()));
        bound = CheckFrameBound(parsed.value());
    }
    Verdict v;
    if (known) {
        v = *known;
        ++s.metrics.knownVerdicts;
    } else {
        int retry = 1;
        if (bound > 0 && !s.frames.Allow(req.client, std::chrono::steady_clock::now(), retry, bound)) {
            res.SetHeader("Retry-After", std::to_string(retry));
            return Refuse(res, 429, "this address has had as much checked as it may for now; send it later");
        }
        v = s.checker.Check(text);
        s.metrics.checkFrames += v.simulated;
        if (bound > v.simulated) s.frames.Refund(req.client, bound - v.simulated);
        if (v.outcome == Verdict::Outcome::Verified || v.outcome == Verdict::Outcome::Rejected) s.known.Keep(v);
    }
    switch (v.outcome) {
        case Verdict::Outcome::Verified:
            break;
        case Verdict::Outcome::Busy:
        case Verdict::Outcome::Failed:
            res.SetHeader("Retry-After", "1");
            return Refuse(res, 503, v.reason);
        case Verdict::Outcome::Unreadable:
            return Refuse(res, 400, "the replay cannot be read: " + v.reason);
        case Verdict::Outcome::Rejected:
            return Answer(res, 422, {{"error", "the run does not verify"}, {"reason", v.reason}});
    }

    RunRecord run;
    run.digest = v.identity;
    run.player = name;
    run.nameKey = key;
    run.tokenHash = tokenHash;
    run.board = v.board;
    run.score = v.score;
    run.cause = v.cause;
    run.replay = text;
    engine::Result<StoredRun> stored = s.store.Add(run);
    if (!stored.ok()) {
        s.StorageFailed(res, "store run", stored.error(), true);
        return Refuse(res, 503, "the run was verified but could not be stored; send it again");
    }
    if (stored->nameTaken) return Refuse(res, 403, "the name " + name + " was claimed a moment ago by another player");
    json body = {{"id", stored->id},       {"player", stored->player}, {"board", stored->board},
                 {"score", stored->score}, {"cause", v.cause},         {"duplicate", stored->duplicate}};
    // The token is said once, to the post that claimed the name; the server keeps only its hash.
    if (stored->claimed) body["token"] = newToken;
    if (auto standing = s.store.Standing(stored->board, stored->player); standing.ok() && standing.value())
        body["rank"] = standing.value()->rank;
    Answer(res, stored->duplicate ? 200 : 201, body);
}

void GetLeaderboard(State& s, const HttpRequest& req, HttpResponse& res) {
    if (Throttled(s, req, res)) return;
    std::string board = req.Param("board").value_or("any");
    if (!IsBoardName(board)) return Refuse(res, 400, "board must be 1 to 32 of a-z, 0-9 and '-'");
    int limit = s.limits.defaultRows;
    if (auto t = req.Param("limit")) {
        if (t->empty() || t->size() > 4 ||
            !std::all_of(t->begin(), t->end(), [](unsigned char c) { return std::isdigit(c); }))
            return Refuse(res, 400,
                          "limit must be a whole number from 1 to " + std::to_string(s.limits.maxRows));
        limit = std::stoi(*t);
        if (limit < 1 || limit > s.limits.maxRows)
            return Refuse(res, 400,
                          "limit must be a whole number from 1 to " + std::to_string(s.limits.maxRows));
    }
    std::string player = req.Param("player").value_or("");
    if (req.HasParam("player") && !IsPlayerId(player)) return Refuse(res, 400, "player is not a player id");
    // A claimed name is asked for however it is spelt ("alice" finds "Alice").
    if (!player.empty()) {
        auto claim = s.store.FindClaim(NameKey(player));
        if (!claim.ok()) {
            s.StorageFailed(res, "find claim", claim.error(), false);
            return Refuse(res, 503, "the leaderboard cannot be read right now");
        }
        if (claim.value()) player = claim.value()->name;
    }

    auto top = s.store.Top(board, limit);
    if (!top.ok()) {
        s.StorageFailed(res, "leaderboard", top.error(), false);
        return Refuse(res, 503, "the leaderboard cannot be read right now");
    }
    json rows = json::array();
    for (const BoardRow& r : top.value())
        rows.push_back({{"rank", r.rank}, {"player", ShownName(r.player)}, {"score", r.score}, {"run", r.run}});
    json body = {{"board", board}, {"rows", rows}};
    if (!player.empty()) {
        auto standing = s.store.Standing(board, player);
        if (!standing.ok()) {
            s.StorageFailed(res, "standing", standing.error(), false);
            return Refuse(res, 503, "the leaderboard cannot be read right now");
        }
        if (standing.value())
            body["player"] = {{"player", ShownName(player)},
                              {"rank", standing.value()->rank},
                              {"score", standing.value()->score},
                              {"run", standing.value()->run}};
        else
            body["player"] = nullptr;
    }
    Answer(res, 200, body);
}

// One accepted run with its replay, for anyone to watch. A stored run never changes, so caches
// may keep the answer.
void GetRun(State& s, const HttpRequest& req, HttpResponse& res) {
    if (Throttled(s, req, res)) return;
    auto it = req.pathParams.find("id");
    const std::string t = it == req.pathParams.end() ? "" : it->second;
    if (t.empty() || t.size() > 18 ||
        !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
        return Refuse(res, 404, "no such run");
    auto run = s.store.FindRun(std::stoll(t));
    if (!run.ok()) {
        s.StorageFailed(res, "run", run.error(), false);
        return Refuse(res, 503, "the run cannot be read right now");
    }
    if (!run.value()) return Refuse(res, 404, "no such run");
    const ServedRun& r = *run.value();
    res.SetHeader("Cache-Control", "public, max-age=86400");
    Answer(res, 200,
           {{"id", r.id},
            {"player", ShownName(r.player)},
            {"board", r.board},
            {"score", r.score},
            {"cause", r.cause},
            {"replay", r.replay}});
}

void Health(State& s, const HttpRequest&, HttpResponse& res) {
    engine::Status db = s.health.Check();
    if (db.ok()) return Answer(res, 200, {{"status", "ok"}, {"database", s.store.Kind()}});
    // Down or unable to write: runs would be refused, so a balancer should send them elsewhere.
    Answer(res, 503, {{"status", "storage cannot write"}, {"database", s.store.Kind()}, {"error", db.error()}});
}

// YYYY-MM-DDTHH:MMZ of a time.
std::string Stamp(std::chrono::system_clock::time_point t) {
    const auto days = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{days};
    const auto hm = std::chrono::hh_mm_ss{std::chrono::floor<std::chrono::minutes>(t - days)};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ldZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(hm.hours().count()), static_cast<long>(hm.minutes().count()));
    return text;
}

}  // namespace

bool RateLimiter::Allow(const std::string& client, std::chrono::steady_clock::time_point now,
                        int& retryAfterSeconds, double cost) {
    if (rate_ <= 0) return true;
    std::lock_guard lock(mutex_);
    // Forget clients whose buckets have refilled, so a crowd of addresses cannot grow the table for ever.
    if (buckets_.size() > 50000) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            double idle = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.tokens + idle * rate_ >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(client, Bucket{burst_, now});
    Bucket& b = it->second;
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    b.tokens = std::min(burst_, b.tokens + elapsed * rate_);
    b.last = now;
    // A cost beyond the whole allowance is let through from a full bucket and leaves a debt: one
    // long honest run is checked, and the client then waits it off.
    const double needed = std::min(cost, burst_);
    if (b.tokens >= needed) {
        b.tokens -= cost;
        return true;
    }
    retryAfterSeconds = std::max(1, static_cast<int>((needed - b.tokens) / rate_ + 0.999));
    return false;
}

void RateLimiter::Refund(const std::string& client, double amount) {
    if (rate_ <= 0 || amount <= 0) return;
    std::lock_guard lock(mutex_);
    if (auto it = buckets_.find(client); it != buckets_.end())
        it->second.tokens = std::min(burst_, it->second.tokens + amount);
}

// The size counts bytes. Inner spaces are allowed, so "ann b" passes and " ann" does not.
bool IsPlayerId(const std::string& t) {
    if (t.empty() || t.size() > 40 || t.front() == ' ' || t.back() == ' ') return false;
    return std::all_of(t.begin(), t.end(), [](unsigned char c) {
        return std::isalnum(c) || c == ' ' || c == '.' || c == '_' || c == '-';
    });
}

bool IsBoardName(const std::string& t) {
    return !t.empty() && t.size() <= 32 && std::all_of(t.begin(), t.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || std::isdigit(c) || c == '-';
    });
}

std::string BoardClosed(const std::string& board, std::chrono::system_clock::time_point now,
                        const ApiLimits& limits) {
    if (!replay::DailySeed(board)) return {};  // "any" (anything else is not a board the check plays)
    const int year = std::stoi(board.substr(6, 4));
    const unsigned month = static_cast<unsigned>(std::stoi(board.substr(11, 2)));
    const unsigned day = static_cast<unsigned>(std::stoi(board.substr(14, 2)));
    const std::chrono::sys_days start{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    const auto opens = std::chrono::system_clock::time_point(start) - limits.dailyEarly;
    const auto closes = std::chrono::system_clock::time_point(start + std::chrono::days{1}) + limits.dailyGrace;
    if (now < opens) return board + " is not open yet: it opens at " + Stamp(start) + " (UTC)";
    if (now >= closes) return board + " is closed: it took runs until " + Stamp(closes) + " (UTC)";
    return {};
}

void MountApi(HttpServer& http, Store& store, RunChecker& checker, const ApiLimits& limits, Metrics& metrics) {
    auto state = std::make_shared<State>(store, checker, limits, metrics);
    metrics.openConnections = [&http] { return static_cast<long>(http.openConnections()); };
    http.onExchange = [state](const HttpServer::Exchange& e) {
        state->metrics.CountRequest(e.route, e.request.method, e.response.status);
        // The path without its query: names in a query are the players', not the log's.
        LogEvent(e.response.status >= 500 ? LogLevel::Warning : LogLevel::Info, "request",
                 {{"method", e.request.method},
                  {"path", e.request.path},
                  {"status", e.response.status},
                  {"ms", std::round(e.seconds * 1e5) / 100.0},
                  {"client", e.request.client}});
    };
    http.Route("POST", "/v1/runs", [state](const HttpRequest& q, HttpResponse& r) { PostRun(*state, q, r); });
    http.Route("GET", "/v1/runs/{id}", [state](const HttpRequest& q, HttpResponse& r) { GetRun(*state, q, r); });
    http.Route("GET", "/v1/leaderboard",
               [state](const HttpRequest& q, HttpResponse& r) { GetLeaderboard(*state, q, r); });
    http.Route(
        "GET", "/healthz", [state](const HttpRequest& q, HttpResponse& r) { Health(*state, q, r); }, true);
    http.Route(
        "GET", "/metrics",
        [state](const HttpRequest&, HttpResponse& r) {
            r.status = 200;
            r.contentType = "text/plain; version=0.0.4; charset=utf-8";
            r.body = state->metrics.Render();
        },
        true);
}

}  // namespace hopper::server

#include "server/api.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <nlohmann/json.hpp>

namespace hopper::server {
namespace {

using nlohmann::json;

void Answer(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void Refuse(httplib::Response& res, int status, const std::string& why) {
    Answer(res, status, {{"error", why}});
}

// "application/json" with any parameters ("; charset=utf-8") and in any case.
bool IsJson(const std::string& contentType) {
    std::string t = contentType.substr(0, contentType.find(';'));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t == "application/json";
}

struct State {
    State(Store& s, RunChecker& c, const ApiLimits& l)
        : store(s), checker(c), limits(l), limiter(l.requestsPerSecond, l.burst) {}
    Store& store;
    RunChecker& checker;
    ApiLimits limits;
    RateLimiter limiter;
};

bool Throttled(State& s, const httplib::Request& req, httplib::Response& res) {
    int retry = 1;
    if (s.limiter.Allow(req.remote_addr, std::chrono::steady_clock::now(), retry)) return false;
    res.set_header("Retry-After", std::to_string(retry));
    Refuse(res, 429, "too many requests from this address; slow down");
    return true;
}

void PostRun(State& s, const httplib::Request& req, httplib::Response& res) {
    if (Throttled(s, req, res)) return;
    if (!req.has_header("Content-Type") || !IsJson(req.get_header_value("Content-Type")))
        return Refuse(res, 415, "a run is sent as application/json");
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

    Verdict v = s.checker.Check(replay->get<std::string>());
    switch (v.outcome) {
        case Verdict::Outcome::Verified:
            break;
        case Verdict::Outcome::Busy:
            res.set_header("Retry-After", "1");
            return Refuse(res, 503, v.reason);
        case Verdict::Outcome::Unreadable:
            return Refuse(res, 400, "the replay cannot be read: " + v.reason);
        case Verdict::Outcome::Rejected:
            return Answer(res, 422, {{"error", "the run does not verify"}, {"reason", v.reason}});
    }

    RunRecord run{v.digest, player->get<std::string>(), v.board, v.score,
                  v.cause,  replay->get<std::string>()};
    engine::Result<StoredRun> stored = s.store.Add(run);
    if (!stored.ok()) {
        res.set_header("Retry-After", "2");
        return Refuse(res, 503, "the run was verified but could not be stored; send it again");
    }
    json body = {{"id", stored->id},       {"player", stored->player}, {"board", stored->board},
                 {"score", stored->score}, {"cause", v.cause},         {"duplicate", stored->duplicate}};
    if (auto standing = s.store.Standing(stored->board, stored->player); standing.ok() && standing.value())
        body["rank"] = standing.value()->rank;
    Answer(res, stored->duplicate ? 200 : 201, body);
}

void GetLeaderboard(State& s, const httplib::Request& req, httplib::Response& res) {
    if (Throttled(s, req, res)) return;
    std::string board = req.has_param("board") ? req.get_param_value("board") : "any";
    if (!IsBoardName(board)) return Refuse(res, 400, "board must be 1 to 32 of a-z, 0-9 and '-'");
    int limit = s.limits.defaultRows;
    if (req.has_param("limit")) {
        const std::string t = req.get_param_value("limit");
        if (t.empty() || t.size() > 4 ||
            !std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isdigit(c); }))
            return Refuse(res, 400,
                          "limit must be a whole number from 1 to " + std::to_string(s.limits.maxRows));
        limit = std::stoi(t);
        if (limit < 1 || limit > s.limits.maxRows)
            return Refuse(res, 400,
                          "limit must be a whole number from 1 to " + std::to_string(s.limits.maxRows));
    }
    std::string player = req.has_param("player") ? req.get_param_value("player") : "";
    if (req.has_param("player") && !IsPlayerId(player)) return Refuse(res, 400, "player is not a player id");

    auto top = s.store.Top(board, limit);
    if (!top.ok()) {
        res.set_header("Retry-After", "2");
        return Refuse(res, 503, "the leaderboard cannot be read right now");
    }
    json rows = json::array();
    for (const BoardRow& r : top.value())
        rows.push_back({{"rank", r.rank}, {"player", r.player}, {"score", r.score}, {"run", r.run}});
    json body = {{"board", board}, {"rows", rows}};
    if (!player.empty()) {
        auto standing = s.store.Standing(board, player);
        if (!standing.ok()) {
            res.set_header("Retry-After", "2");
            return Refuse(res, 503, "the leaderboard cannot be read right now");
        }
        if (standing.value())
            body["player"] = {{"player", player},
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
void GetRun(State& s, const httplib::Request& req, httplib::Response& res) {
    if (Throttled(s, req, res)) return;
    const std::string t = req.matches.size() > 1 ? req.matches[1].str() : "";
    if (t.empty() || t.size() > 18) return Refuse(res, 404, "no such run");
    const long long id = std::stoll(t);
    auto run = s.store.FindRun(id);
    if (!run.ok()) {
        res.set_header("Retry-After", "2");
        return Refuse(res, 503, "the run cannot be read right now");
    }
    if (!run.value()) return Refuse(res, 404, "no such run");
    const ServedRun& r = *run.value();
    res.set_header("Cache-Control", "public, max-age=86400");
    Answer(res, 200,
           {{"id", r.id},
            {"player", r.player},
            {"board", r.board},
            {"score", r.score},
            {"cause", r.cause},
            {"replay", r.replay}});
}

void Health(State& s, const httplib::Request&, httplib::Response& res) {
    engine::Status db = s.store.Ping();
    if (db.ok()) return Answer(res, 200, {{"status", "ok"}, {"database", s.store.Kind()}});
    Answer(res, 503, {{"status", "database down"}, {"database", s.store.Kind()}, {"error", db.error()}});
}

}  // namespace

bool RateLimiter::Allow(const std::string& client, std::chrono::steady_clock::time_point now,
                        int& retryAfterSeconds) {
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
    if (b.tokens >= 1.0) {
        b.tokens -= 1.0;
        return true;
    }
    retryAfterSeconds = std::max(1, static_cast<int>((1.0 - b.tokens) / rate_ + 0.999));
    return false;
}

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

void MountApi(httplib::Server& http, Store& store, RunChecker& checker, const ApiLimits& limits) {
    auto state = std::make_shared<State>(store, checker, limits);
    http.set_payload_max_length(limits.maxBody);
    // Small answers go out at once instead of waiting for the client's delayed acknowledgement.
    http.set_tcp_nodelay(true);
    // A client that stalls mid-request gives up its connection after this long.
    http.set_read_timeout(5, 0);
    http.set_write_timeout(5, 0);
    http.set_keep_alive_timeout(5);
    http.set_keep_alive_max_count(1000);

    // The browser build's page is served from another origin than the server: it may read the
    // answers, and its preflight for a JSON post is answered here.
    http.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
    http.Options(R"(/v1/.*|/healthz)", [](const httplib::Request&, httplib::Response& r) {
        r.status = 204;
        r.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        r.set_header("Access-Control-Allow-Headers", "Content-Type");
        r.set_header("Access-Control-Max-Age", "600");
    });
    http.Post("/v1/runs",
              [state](const httplib::Request& q, httplib::Response& r) { PostRun(*state, q, r); });
    http.Get(R"(/v1/runs/([0-9]+))",
             [state](const httplib::Request& q, httplib::Response& r) { GetRun(*state, q, r); });
    http.Get("/v1/leaderboard",
             [state](const httplib::Request& q, httplib::Response& r) { GetLeaderboard(*state, q, r); });
    http.Get("/healthz", [state](const httplib::Request& q, httplib::Response& r) { Health(*state, q, r); });
    // The other methods on known paths.
    auto wrongMethod = [](const httplib::Request&, httplib::Response& r) {
        Refuse(r, 405, "method not allowed here");
    };
    http.Get("/v1/runs", wrongMethod);
    http.Put("/v1/runs", wrongMethod);
    http.Delete("/v1/runs", wrongMethod);
    http.Post(R"(/v1/runs/[0-9]+)", wrongMethod);
    http.Put(R"(/v1/runs/[0-9]+)", wrongMethod);
    http.Delete(R"(/v1/runs/[0-9]+)", wrongMethod);
    http.Post("/v1/leaderboard", wrongMethod);
    http.Post("/healthz", wrongMethod);

    http.set_error_handler([](const httplib::Request&, httplib::Response& r) {
        if (!r.body.empty()) return;
        switch (r.status) {
            case 404:
                Refuse(r, 404, "no such resource");
                break;
            case 413:
                Refuse(r, 413, "the body is too large");
                break;
            case 414:
                Refuse(r, 414, "the address is too long");
                break;
            default:
                Refuse(r, r.status, "bad request");
                break;
        }
    });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& r, std::exception_ptr) {
        Refuse(r, 500, "internal error");
    });
}

}  // namespace hopper::server

#include "platform/http_game_services.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "platform/atomic_file.h"

#ifdef HOPPER_HAVE_HTTP_CLIENT
#include <httplib.h>
#endif

namespace platform {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kRunSuffix = ".run";

std::vector<fs::path> WaitingRuns(const std::string& dir) {
    std::vector<fs::path> runs;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->path().extension() == kRunSuffix) runs.push_back(it->path());
    std::sort(runs.begin(), runs.end());  // the names start with the time they were queued
    return runs;
}

std::string NewRunName() {
    static std::atomic<int> counter{0};
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    char name[64];
    std::snprintf(name, sizeof name, "%016lld-%04d%s", static_cast<long long>(now), counter++ % 10000,
                  kRunSuffix);
    return name;
}

}  // namespace

HttpGameServices::HttpGameServices(std::unique_ptr<engine::GameServices> inner, Options options,
                                   ReplaySource replays)
    : inner_(std::move(inner)), o_(std::move(options)), replays_(std::move(replays)) {
    sender_ = std::thread([this] { SenderLoop(); });
}

HttpGameServices::~HttpGameServices() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (sender_.joinable()) sender_.join();
}

void HttpGameServices::ReportScore(long long score, const std::string& leaderboardId,
                                   std::function<void(bool)> done) {
    inner_->ReportScore(score, leaderboardId, std::move(done));
    std::optional<std::string> replay = replays_ ? replays_() : std::nullopt;
    if (!replay) return;
    {
        std::lock_guard lock(mutex_);
        toWrite_.push_back(json{{"player", o_.player}, {"replay", *replay}}.dump());
        poke_ = true;
    }
    wake_.notify_all();
}

void HttpGameServices::ShowLeaderboardUI() {
    inner_->ShowLeaderboardUI();
    {
        std::lock_guard lock(mutex_);
        boardWanted_ = true;
    }
    wake_.notify_all();
}

void HttpGameServices::Update(float realDeltaSeconds) {
    inner_->Update(realDeltaSeconds);
    std::optional<RemoteBoard> arrived;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(arrivedBoard_);
        lines.swap(messages_);
    }
    for (const std::string& l : lines) engine::Debug::Log(l);
    if (arrived) {
        board_ = std::move(arrived);
        if (onBoard) onBoard();
    }
}

size_t HttpGameServices::Waiting() const {
    size_t queued;
    {
        std::lock_guard lock(mutex_);
        queued = toWrite_.size();
    }
    return queued + WaitingRuns(o_.outboxDir).size();
}

void HttpGameServices::RetryNow() {
    {
        std::lock_guard lock(mutex_);
        poke_ = true;
    }
    wake_.notify_all();
}

void HttpGameServices::SenderLoop() {
    using clock = std::chrono::steady_clock;
    double delay = o_.retrySeconds;
    auto next = clock::now();  // what waited from an earlier session goes at once
    for (;;) {
        std::deque<std::string> write;
        bool stop, board;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_until(lock, next, [&] { return stop_ || poke_ || boardWanted_; });
            stop = stop_;
            board = boardWanted_;
            boardWanted_ = false;
            poke_ = false;
            write.swap(toWrite_);
        }
        // A run is on disk before anything is tried, so a crash or a quit cannot lose it.
        for (const std::string& run : write) {
            engine::Status s = EnsureDirectory(o_.outboxDir);
            if (s.ok()) s = WriteFileAtomically((fs::path(o_.outboxDir) / NewRunName()).string(), run);
            if (!s.ok()) {
                std::lock_guard lock(mutex_);
                messages_.push_back("score server: a run could not be queued: " + s.error());
            }
        }
        bool reached = SendWaiting();
        if (board) FetchBoard();
        if (stop) return;
        if (reached) {
            delay = o_.retrySeconds;
            next = clock::now() + std::chrono::hours(24);  // until the next run or show
        } else {
            next = clock::now() + std::chrono::milliseconds(static_cast<long>(delay * 1000));
            delay = std::min(o_.maxRetrySeconds, delay * 2);
        }
    }
}

#ifdef HOPPER_HAVE_HTTP_CLIENT

namespace {

httplib::Client MakeClient(const std::string& url) {
    httplib::Client c(url);
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(10, 0);
    c.set_write_timeout(5, 0);
    c.set_tcp_nodelay(true);
    return c;
}

}  // namespace

bool HttpGameServices::SendWaiting() {
    std::vector<fs::path> runs = WaitingRuns(o_.outboxDir);
    if (runs.empty()) return true;
    httplib::Client c = MakeClient(o_.url);
    for (const fs::path& run : runs) {
        auto body = ReadWholeFile(run.string());
        std::error_code ec;
        if (!body.ok() || !body.value()) continue;
        auto r = c.Post("/v1/runs", **body, "application/json");
        if (!r) {
            std::lock_guard lock(mutex_);
            messages_.push_back("score server: " + o_.url + " cannot be reached (" +
                                httplib::to_string(r.error()) + "); " + std::to_string(runs.size()) +
                                " run(s) wait to be sent");
            return false;
        }
        if (r->status == 200 || r->status == 201) {
            fs::remove(run, ec);
            continue;
        }
        if (r->status == 429 || r->status >= 500) {
            std::lock_guard lock(mutex_);
            messages_.push_back("score server: busy (" + std::to_string(r->status) +
                                "); runs wait to be sent");
            return false;
        }
        // Refused for good (it does not verify, or this server cannot read it): kept aside, not resent.
        fs::create_directories(fs::path(o_.outboxDir) / "refused", ec);
        fs::rename(run, fs::path(o_.outboxDir) / "refused" / run.filename(), ec);
        std::lock_guard lock(mutex_);
        json answer = json::parse(r->body, nullptr, false);
        std::string why = answer.is_object() ? answer.value("reason", answer.value("error", "")) : "";
        messages_.push_back("score server: a run was refused (" + std::to_string(r->status) + "): " + why);
    }
    return true;
}

void HttpGameServices::FetchBoard() {
    httplib::Client c = MakeClient(o_.url);
    httplib::Params q = {{"board", "any"}, {"limit", std::to_string(o_.boardRows)}, {"player", o_.player}};
    auto r = c.Get("/v1/leaderboard", q, httplib::Headers{});
    if (!r || r->status != 200) return;  // the local table stays on screen
    json doc = json::parse(r->body, nullptr, false);
    if (!doc.is_object() || !doc.contains("rows") || !doc["rows"].is_array()) return;
    RemoteBoard b;
    auto row = [](const json& j) -> std::optional<RemoteBoard::Row> {
        if (!j.is_object() || !j.contains("rank") || !j["rank"].is_number_integer() ||
            !j.contains("player") || !j["player"].is_string() || !j.contains("score") ||
            !j["score"].is_number_integer())
            return std::nullopt;
        return RemoteBoard::Row{j["rank"].get<int>(), j["player"].get<std::string>(),
                                j["score"].get<long long>()};
    };
    for (const json& j : doc["rows"])
        if (auto r = row(j)) b.rows.push_back(*r);
    if (doc.contains("player")) b.you = row(doc["player"]);
    std::lock_guard lock(mutex_);
    arrivedBoard_ = std::move(b);
}

#else

bool HttpGameServices::SendWaiting() {
    // This build has no HTTP client: the runs wait for one that has.
    return true;
}

void HttpGameServices::FetchBoard() {}

#endif

}  // namespace platform

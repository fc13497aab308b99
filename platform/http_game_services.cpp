#include "platform/http_game_services.h"

#include <chrono>

#include "engine/log.h"

#ifdef HOPPER_HAVE_HTTP_CLIENT
#include <httplib.h>
#endif

namespace platform {

HttpGameServices::HttpGameServices(std::unique_ptr<engine::GameServices> inner, Options options)
    : ScoreServerClient(std::move(inner), options),
      outboxDir_(options.outboxDir),
      store_(options.outboxDir),
      outbox_(store_, ScoreServerClient::options()) {
    sender_ = std::thread([this] { SenderLoop(); });
}

HttpGameServices::~HttpGameServices() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (sender_.joinable()) sender_.join();
    // What the last round brought (a claimed name's token above all) reaches the game still.
    Pump(0);
}

void HttpGameServices::Send(std::string envelope) {
    {
        std::lock_guard lock(mutex_);
        toWrite_.push_back(std::move(envelope));
        poke_ = true;
    }
    wake_.notify_all();
}

void HttpGameServices::WantBoard() {
    {
        std::lock_guard lock(mutex_);
        boardWanted_ = true;
    }
    wake_.notify_all();
}

void HttpGameServices::Pump(float) {
    std::optional<RemoteBoard> arrived;
    std::optional<ServerIdentity> identity;
    std::vector<std::string> lines;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(arrivedBoard_);
        identity.swap(arrivedIdentity_);
        lines.swap(messages_);
    }
    for (const std::string& l : lines) engine::Debug::Log(l);
    if (identity) IdentityChanged(std::move(*identity));
    if (arrived) BoardCame(std::move(*arrived));
}

void HttpGameServices::IdentityReady(const ServerIdentity& identity) {
    {
        std::lock_guard lock(mutex_);
        knownIdentity_ = identity;
    }
    wake_.notify_all();
}

size_t HttpGameServices::Waiting() const {
    size_t queued;
    {
        std::lock_guard lock(mutex_);
        queued = toWrite_.size();
    }
    return queued + FileRunStore(outboxDir_).Waiting().size();
}

double HttpGameServices::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void HttpGameServices::SenderLoop() {
    using clock = std::chrono::steady_clock;
    for (;;) {
        std::deque<std::string> write;
        std::optional<ServerIdentity> known;
        bool stop, board, poke;
        {
            std::unique_lock lock(mutex_);
            const double due = outbox_.DueAt();
            auto wakeAt = due > 24 * 3600.0
                              ? clock::now() + std::chrono::hours(24)
                              : started_ + std::chrono::milliseconds(static_cast<long>(due * 1000));
            wake_.wait_until(lock, wakeAt, [&] { return stop_ || poke_ || boardWanted_ || knownIdentity_; });
            known.swap(knownIdentity_);
            stop = stop_;
            board = boardWanted_;
            poke = poke_;
            boardWanted_ = false;
            poke_ = false;
            write.swap(toWrite_);
        }
        // A run is on disk before anything is tried, so a crash or a quit cannot lose it.
        if (known) outbox_.SetIdentity(std::move(*known));
        for (const std::string& run : write) outbox_.Queue(run);
        if (poke || stop) outbox_.Poke();  // at quit, one last try
        SendRound();
        if (board) FetchBoard();
        std::vector<std::string> lines = outbox_.TakeMessages();
        std::optional<ServerIdentity> identity = outbox_.TakeIdentityChange();
        if (!lines.empty() || identity) {
            std::lock_guard lock(mutex_);
            messages_.insert(messages_.end(), lines.begin(), lines.end());
            if (identity) arrivedIdentity_ = std::move(identity);
        }
        if (stop) return;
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

void HttpGameServices::SendRound() {
    std::optional<httplib::Client> c;
    while (std::optional<ScoreOutbox::Post> post = outbox_.Next(Seconds())) {
        if (!c) c.emplace(MakeClient(options().url));
        httplib::Headers headers;
        if (!post->token.empty()) headers.emplace("Authorization", "Bearer " + post->token);
        auto r = c->Post("/v1/runs", headers, post->body, "application/json");
        if (r)
            outbox_.Answered(r->status, r->body, Seconds());
        else
            outbox_.Answered(0, httplib::to_string(r.error()), Seconds());
    }
}

void HttpGameServices::FetchBoard() {
    httplib::Client c = MakeClient(options().url);
    auto r = c.Get(BoardRequest(options(), outbox_.identity().name).c_str());
    if (!r || r->status != 200) return;  // the local table stays on screen
    std::optional<RemoteBoard> b = ParseBoard(r->body);
    if (!b) return;
    std::lock_guard lock(mutex_);
    arrivedBoard_ = std::move(b);
}

#else

void HttpGameServices::SendRound() {
    // This build has no HTTP client: the runs wait for one that has.
    while (std::optional<ScoreOutbox::Post> post = outbox_.Next(Seconds()))
        outbox_.Answered(0, "this build has no HTTP client", Seconds());
}

void HttpGameServices::FetchBoard() {}

#endif

}  // namespace platform

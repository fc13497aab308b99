/*
 * Moves score-server traffic off the frame thread. Send and Get queue work under mutex_; a sender
 * thread puts runs in the outbox and posts them, a fetcher thread does the GETs, and the results
 * collect in members that Pump empties and hands to the callbacks. wake_ serves the sender and
 * fetchWake_ the fetcher. mutex_ is not held during a request, so queueing does not wait for the
 * network. Without HOPPER_HAVE_HTTP_CLIENT, requests are answered with status 0.
 */
#include "platform/http_game_services.h"

#include <chrono>

#include "engine/log.h"

#ifdef HOPPER_HAVE_HTTP_CLIENT
#include <httplib.h>
#endif

namespace platform {

HttpGameServices::HttpGameServices(std::unique_ptr<engine::GameServices> inner, Options options,
                                   std::unique_ptr<TextCache> cache)
    : ScoreServerClient(std::move(inner), options, std::move(cache)),
      outboxDir_(options.outboxDir),
      store_(options.outboxDir),
      outbox_(store_, ScoreServerClient::options()) {
    // On the sender thread: handed to the frame thread at the next Pump.
    outbox_.onTaken = [this](const std::string& body, const std::string& answer) {
        std::lock_guard lock(mutex_);
        taken_.emplace_back(body, answer);
    };
    outbox_.onRefused = [this](const std::string& body) {
        std::lock_guard lock(mutex_);
        refused_.push_back(body);
    };
    // The threads start last, since SenderLoop works with outbox_ at once and needs its callbacks
    // in place.
    sender_ = std::thread([this] { SenderLoop(); });
    fetcher_ = std::thread([this] { FetchLoop(); });
}

// Both threads are joined before the final Pump, so no result can arrive after it. Callbacks of
// unfinished GETs are dropped, while the sender's last answers are still delivered.
HttpGameServices::~HttpGameServices() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    fetchWake_.notify_all();
    if (fetcher_.joinable()) fetcher_.join();
    if (sender_.joinable()) sender_.join();
    {
        std::lock_guard lock(mutex_);
        fetched_.clear();  // nobody waits for them now
    }
    // What the last round brought (a claimed name's token above all) reaches the game still.
    Pump(0);
}

void HttpGameServices::Send(std::string envelope) {
    {
        std::lock_guard lock(mutex_);
        toWrite_.push_back(std::move(envelope));
        // The sender's wait tests poke_, not toWrite_; without the flag a new run would sit there
        // until the next due time.
        poke_ = true;
    }
    wake_.notify_all();
}

void HttpGameServices::Get(const std::string& path, Answer done) {
    {
        std::lock_guard lock(mutex_);
        toFetch_.push_back(Fetch{path, std::move(done), 0, ""});
    }
    fetchWake_.notify_all();
}

// Results are swapped out under the lock and handled after it is released: a callback that calls
// Send or Get would otherwise lock mutex_ twice on one thread. A changed identity is applied
// before the answers to runs.
void HttpGameServices::Pump(float) {
    std::vector<Fetch> arrived;
    std::optional<ServerIdentity> identity;
    std::vector<std::string> lines, refused;
    std::vector<std::pair<std::string, std::string>> taken;
    {
        std::lock_guard lock(mutex_);
        arrived.swap(fetched_);
        identity.swap(arrivedIdentity_);
        lines.swap(messages_);
        taken.swap(taken_);
        refused.swap(refused_);
    }
    for (const std::string& l : lines) engine::Debug::Log(l);
    if (identity) IdentityChanged(std::move(*identity));
    for (const auto& [body, answer] : taken) RunTaken(body, answer);
    for (const std::string& body : refused) RunRefused(body);
    for (Fetch& f : arrived)
        if (f.done) f.done(f.status, f.body);
}

void HttpGameServices::FetchLoop() {
    for (;;) {
        Fetch f;
        {
            std::unique_lock lock(mutex_);
            fetchWake_.wait(lock, [&] { return stop_ || !toFetch_.empty(); });
            // Tested before the queue is looked at, so GETs not yet begun are dropped at quit.
            if (stop_) return;
            f = std::move(toFetch_.front());
            toFetch_.pop_front();
        }
        Perform(f);
        std::lock_guard lock(mutex_);
        fetched_.push_back(std::move(f));
    }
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
        // Counted until their files are there: a run between the two is waiting too.
        queued = toWrite_.size() + writing_;
    }
    // The queue is read before the folder, so a run moving to disk in between is not missed. A
    // separate FileRunStore is used because store_ belongs to the sender thread.
    return queued + FileRunStore(outboxDir_).Waiting().size();
}

double HttpGameServices::Seconds() const {
    // The steady clock keeps due times unaffected by changes to the system time.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

void HttpGameServices::SenderLoop() {
    using clock = std::chrono::steady_clock;
    for (;;) {
        std::deque<std::string> write;
        std::optional<ServerIdentity> known;
        bool stop, poke;
        {
            std::unique_lock lock(mutex_);
            const double due = outbox_.DueAt();
            // A due time of 12.5 means 12500 ms after started_. Waits beyond a day are capped,
            // which also keeps a huge value out of the cast to long; waking early merely runs
            // another round.
            auto wakeAt = due > 24 * 3600.0
                              ? clock::now() + std::chrono::hours(24)
                              : started_ + std::chrono::milliseconds(static_cast<long>(due * 1000));
            wake_.wait_until(lock, wakeAt, [&] { return stop_ || poke_ || knownIdentity_; });
            known.swap(knownIdentity_);
            stop = stop_;
            poke = poke_;
            poke_ = false;
            write.swap(toWrite_);
            // Set under the same lock as the swap, so Waiting sees these runs in one count or the
            // other.
            writing_ = write.size();
        }
        // A run is on disk before anything is tried, so a crash or a quit cannot lose it.
        if (known) outbox_.SetIdentity(std::move(*known));
        for (const std::string& run : write) outbox_.Queue(run);
        if (!write.empty()) {
            std::lock_guard lock(mutex_);
            writing_ = 0;
        }
        if (poke || stop) outbox_.Poke();  // at quit, one last try
        SendRound();
        std::vector<std::string> lines = outbox_.TakeMessages();
        std::optional<ServerIdentity> identity = outbox_.TakeIdentityChange();
        if (!lines.empty() || identity) {
            std::lock_guard lock(mutex_);
            messages_.insert(messages_.end(), lines.begin(), lines.end());
            // Assigned only when there is a new one, so an empty result does not erase an identity
            // Pump has yet to collect.
            if (identity) arrivedIdentity_ = std::move(identity);
        }
        // Tested last, so runs queued before the stop are stored and tried, and their news is
        // handed over for the destructor's Pump.
        if (stop) return;
    }
}

#ifdef HOPPER_HAVE_HTTP_CLIENT

namespace {

// Timeouts are in seconds and microseconds. They also affect how long quitting takes, as the
// destructor waits for requests under way.
httplib::Client MakeClient(const std::string& url) {
    httplib::Client c(url);
    c.set_connection_timeout(2, 0);
    c.set_read_timeout(10, 0);
    c.set_write_timeout(5, 0);
    c.set_tcp_nodelay(true);
    return c;
}

}  // namespace

// Posts until the outbox has nothing more due. The client is made at the first post, so an idle
// round costs no setup. Status 0 tells the outbox that no HTTP answer came.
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

// Blocks the calling thread and shares no state with the class. An HTTP error such as 404 keeps
// its own status and body.
std::pair<int, std::string> GetNow(const std::string& url, const std::string& path) {
    httplib::Client c = MakeClient(url);
    auto r = c.Get(path.c_str());
    if (!r) return {0, httplib::to_string(r.error())};
    return {r->status, std::move(r->body)};
}

// Needs no lock: the fetcher has moved f out of the queue and holds it alone until it is put in
// fetched_.
void HttpGameServices::Perform(Fetch& f) {
    httplib::Client c = MakeClient(options().url);
    auto r = c.Get(f.path.c_str());
    if (r) {
        f.status = r->status;
        f.body = std::move(r->body);
    } else {
        f.status = 0;
        f.body = httplib::to_string(r.error());
    }
}

#else

void HttpGameServices::SendRound() {
    // This build has no HTTP client: the runs wait for one that has.
    while (std::optional<ScoreOutbox::Post> post = outbox_.Next(Seconds()))
        outbox_.Answered(0, "this build has no HTTP client", Seconds());
}

std::pair<int, std::string> GetNow(const std::string&, const std::string&) {
    return {0, "this build has no HTTP client"};
}

// The failed fetch still passes through fetched_, so the caller's callback runs at a later Pump.
void HttpGameServices::Perform(Fetch& f) {
    f.status = 0;
    f.body = "this build has no HTTP client";
}

#endif

}  // namespace platform

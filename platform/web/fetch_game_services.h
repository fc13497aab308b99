#pragma once
// The browser's score-server client: requests travel with the browser's fetch and their answers are
// picked up by a later frame, so the frame never waits on the network. Runs wait in the page's
// storage (one document under hopper.outbox) until the server has taken them, so a run made
// offline, or in a page closed before it was sent, goes at the next visit.
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/score_server_client.h"

namespace platform::web {

inline constexpr const char* kOutboxKey = "hopper.outbox";
inline constexpr const char* kRefusedRunsKey = "hopper.outbox.refused";    // the last few, for a look
inline constexpr const char* kDamagedOutboxKey = "hopper.outbox.damaged";  // "-<n>" is added

// The runs in localStorage: {"runs":[{"name":..., "body":...}, ...]}, oldest first, read again and
// rewritten whole at every change (each write all or nothing), so two pages of the game open at
// once keep each other's runs. Where the browser refuses to store, a run still waits for as long as
// the page is open.
class StorageRunStore final : public RunStore {
public:
    StorageRunStore();
    std::vector<std::string> Waiting() const override;
    std::optional<std::string> Read(const std::string& name) const override;
    engine::Status Add(const std::string& body) override;
    void Remove(const std::string& name) override;
    void SetAside(const std::string& name) override;

    struct Run {
        std::string name, body;
    };

private:
    void Refresh() const;
    engine::Status Save();

    mutable std::vector<Run> runs_;
    mutable std::set<std::string> unsaved_;  // runs the browser would not store
    bool damagedKept_ = true;  // false: an unreadable document could not be kept aside; never written over
};

inline constexpr const char* kCacheKey = "hopper.cache";

// The boards and runs kept for offline use, in one document under hopper.cache:
// {"entries":{name:{"text":..., "at":n}}}, the least recently put of a kind going past `keep`. A
// document that cannot be read is started again (it is a cache: the server has it all).
class StorageTextCache final : public TextCache {
public:
    explicit StorageTextCache(size_t keep = 24) : keep_(keep) {}
    std::optional<std::string> Get(const std::string& name) const override;
    void Put(const std::string& name, const std::string& text) override;

private:
    size_t keep_;
};

class FetchGameServices final : public ScoreServerClient {
public:
    FetchGameServices(std::unique_ptr<engine::GameServices> inner, ScoreServerOptions options,
                      std::unique_ptr<TextCache> cache = nullptr);

    size_t Waiting() const override;

protected:
    void Send(std::string envelope) override;
    void Get(const std::string& path, Answer done) override;
    void Pump(float realDeltaSeconds) override;
    void IdentityReady(const ServerIdentity& identity) override { outbox_.SetIdentity(identity); }

private:
    StorageRunStore store_;
    ScoreOutbox outbox_;
    double now_ = 0.0;   // seconds of frames seen
    int postFetch_ = 0;  // the run in flight's fetch, 0 when none
    std::vector<std::pair<int, Answer>> gets_;  // fetches under way and who waits for them
};

}  // namespace platform::web

#pragma once
// The browser's score-server client: requests travel with the browser's fetch and their answers are
// picked up by a later frame, so the frame never waits on the network. Runs wait in the page's
// storage (one document under hopper.outbox) until the server has taken them, so a run made
// offline, or in a page closed before it was sent, goes at the next visit.
#include <optional>
#include <set>
#include <string>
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

class FetchGameServices final : public ScoreServerClient {
public:
    FetchGameServices(std::unique_ptr<engine::GameServices> inner, ScoreServerOptions options);

    size_t Waiting() const override;

protected:
    void Send(std::string envelope) override;
    void WantBoard() override { boardWanted_ = true; }
    void Pump(float realDeltaSeconds) override;
    void IdentityReady(const ServerIdentity& identity) override { outbox_.SetIdentity(identity); }

private:
    StorageRunStore store_;
    ScoreOutbox outbox_;
    double now_ = 0.0;    // seconds of frames seen
    int postFetch_ = 0;   // the run in flight's fetch, 0 when none
    int boardFetch_ = 0;  // the board's fetch, 0 when none
    bool boardWanted_ = false;
};

}  // namespace platform::web

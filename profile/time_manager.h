#pragma once
// Spin tokens: one free turn of the spin wheel each, coming back one per period on the device's
// wall clock, so they keep regenerating while the game is closed. The state is one record in the
// secure store: "<full time>?<tokens>?<cap>?<minutes per token>", where the full time is the local
// date and time at which every token is back ("2026-12-22 11:00:00").
#include <optional>
#include <string>
#include <string_view>

#include "engine/clock.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/instance.h"

namespace hopper {

class TimeManager;

// The stored record, read with every field in its range. A record outside them (a forged or damaged
// store) is unreadable, and the timer starts with one full token.
struct SpinRecord {
    engine::LocalTime full{};    // when every token is back
    int lifeAmount = 1;          // at least -kMaxOwedTokens, at most the cap
    int maxLifeAmount = 1;       // 1 to kMaxSpinTokens
    int minutesForNewLife = 60;  // 1 to kMaxSpinMinutes

    static constexpr int kMaxSpinTokens = 100;
    static constexpr int kMaxSpinMinutes = 7 * 24 * 60;  // a week
    static constexpr int kMaxOwedTokens = 1'000'000;
    // A clock set back gives a full time in the future; more than a year ahead is no clock's doing.
    static constexpr int kMaxAheadDays = 366;

    bool operator==(const SpinRecord&) const = default;
};
// Reads "<full time>?<tokens>?<cap>?<minutes>"; nothing when a field is missing, malformed or out
// of range, or the full time lies more than kMaxAheadDays after `now`.
std::optional<SpinRecord> ParseSpinRecord(std::string_view text, engine::LocalTime now);
std::string FormatSpinRecord(const SpinRecord& record);

struct RegenerationEventArg {
    int lifeAmount = 0;  // the count just before the new token is added
};

class TimeManager : public engine::Behaviour<TimeManager> {
public:
    static engine::InstanceRef<TimeManager> Instance;
    static engine::ContextEvent<TimeManager&, const RegenerationEventArg&> RaiseNewLife;

    std::string lifeNumberText;  // lifeAmount as decimal text
    std::string timerText;       // minutes and seconds until the next token: "59:59" ... "0:00"
    int maxLifeAmount = 1;
    int lifeAmount = 0;
    engine::LocalTime next{};  // when the next token arrives, while below the cap
    int minutesForNewLife = 60;

    int LifeAmount() const { return lifeAmount; }

    // Spends one token when there is one (a full timer starts counting), then saves.
    void UseLife();
    // Loads the record, or one full token when there is none (or it cannot be read).
    void GetTime();
    void Save();
    void OnNewLife(const RegenerationEventArg& arg);

    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    void TakeInstance();
    void LoadDefaults();
};

}  // namespace hopper

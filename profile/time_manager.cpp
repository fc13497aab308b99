/*
 * Counts spin tokens against the device's local clock. GetTime rebuilds the count and the next
 * deadline from the stored full time, Update adds a token when the deadline passes, and UseLife
 * takes one. Save turns the count and deadline back into a full time, and runs on spending,
 * pausing, quitting and destruction. `next` has a meaning only while the count is below the cap,
 * so a change to either must keep the two in step.
 */
#include "profile/time_manager.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/json_text.h"
#include "engine/log.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "profile/helper.h"

namespace hopper {

using Const = Helper::Const;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

engine::InstanceRef<TimeManager> TimeManager::Instance;
engine::ContextEvent<TimeManager&, const RegenerationEventArg&> TimeManager::RaiseNewLife;

namespace {

// The whole text must be the number: "-5" reads, while "12x", "+5", an empty text or a value too
// big for int gives nothing.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> Split(std::string_view text, char sep) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == sep) {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    return out;
}

std::optional<int> ParseIntIn(std::string_view text, int lo, int hi) {
    std::optional<int> v = ParseInt(text);
    if (!v || *v < lo || *v > hi) return std::nullopt;
    return v;
}

// "m:ss" of the minutes and seconds components (hours are not shown; both keep d's sign).
std::string CountdownText(int64_t dMs) {
    // 3,725,000 ms is 62 minutes 5 seconds and gives "2:05"; -1,500 ms gives "0:-01".
    int64_t mins = (dMs / 60000) % 60;
    int64_t secs = (dMs / 1000) % 60;
    int64_t absSecs = secs < 0 ? -secs : secs;
    return std::to_string(mins) + ":" + (secs < 0 ? "-" : "") + (absSecs < 10 ? "0" : "") +
           std::to_string(absSecs);
}

}  // namespace

std::optional<SpinRecord> ParseSpinRecord(std::string_view text, engine::LocalTime now) {
    auto fields = Split(text, '?');
    if (fields.size() != 4) return std::nullopt;
    std::optional<engine::LocalTime> full = engine::ParseDateTime(fields[0]);
    std::optional<int> cap = ParseIntIn(fields[2], 1, SpinRecord::kMaxSpinTokens);
    std::optional<int> period = ParseIntIn(fields[3], 1, SpinRecord::kMaxSpinMinutes);
    if (!full || !cap || !period) return std::nullopt;
    // Read after the cap, which is its upper bound.
    std::optional<int> life = ParseIntIn(fields[1], -SpinRecord::kMaxOwedTokens, *cap);
    if (!life) return std::nullopt;
    // Only the future is bounded. A full time long past is accepted and simply means that every
    // token is back.
    if (*full - now > std::chrono::days{SpinRecord::kMaxAheadDays}) return std::nullopt;
    return SpinRecord{*full, *life, *cap, *period};
}

std::string FormatSpinRecord(const SpinRecord& r) {
    return engine::FormatDateTime(r.full) + "?" + std::to_string(r.lifeAmount) + "?" +
           std::to_string(r.maxLifeAmount) + "?" + std::to_string(r.minutesForNewLife);
}

// The first manager keeps the place; a later one takes it only when it is empty.
void TimeManager::TakeInstance() {
    if (!Instance) Instance = ref<TimeManager>();
}

void TimeManager::Awake() {
    TakeInstance();
    GetTime();
}

void TimeManager::LoadDefaults() {
    maxLifeAmount = 1;
    lifeAmount = 1;
    minutesForNewLife = 60;
    timerText = std::to_string(minutesForNewLife) + ":00";
    lifeNumberText = std::to_string(lifeAmount);
}

void TimeManager::GetTime() {
    const std::string record = Crypto::GetString(Const::KEY_SPIN_COUNTER(), "");
    if (record.empty()) {
        LoadDefaults();
        return;
    }
    const engine::LocalTime now = engine::Clock::Now();
    std::optional<SpinRecord> read = ParseSpinRecord(record, now);
    if (!read) {
        // Say, for instance, the date form changed, or the store was tampered with: a full token
        // is the kind answer.
        engine::Debug::LogWarning("spin timer: the saved record " + engine::Quoted(record) +
                                  " cannot be read; starting with one full token");
        LoadDefaults();
        return;
    }
    const engine::LocalTime full = read->full;
    // Only a starting value: both outcomes below work the count out again from the full time.
    lifeAmount = read->lifeAmount;
    maxLifeAmount = read->maxLifeAmount;
    minutesForNewLife = read->minutesForNewLife;

    if (full >= now) {
        // With a cap of 3, a period of 60 minutes and the full time 90 minutes ahead, s is 5400, p
        // is 3600 and b is 1. That leaves 3 - 1 - 1 = 1 token and puts the next one 1800 seconds
        // away.
        int64_t s = std::chrono::duration_cast<seconds>(full - now).count();
        int64_t p = static_cast<int64_t>(minutesForNewLife) * 60;
        int64_t b = p != 0 ? s / p : 0;
        lifeAmount = static_cast<int>(maxLifeAmount - b - 1);
        next = now + seconds{s - b * p};
        lifeNumberText = std::to_string(lifeAmount);
        return;
    }
    lifeAmount = maxLifeAmount;
    // A new cycle: the video-earned spin is offered again.
    if (auto* profile = GlobalManager::Instance.get()) profile->isFreeSpinTaken = false;
    Crypto::SetBool(Const::KEY_SPIN_FREE_HAS_TAKEN(), false);
    timerText = std::to_string(minutesForNewLife) + ":00";
    lifeNumberText = std::to_string(lifeAmount);
}

// The reverse of GetTime: with 1 token of 3, 60-minute periods and the next token in 30 minutes,
// the full time is 30 + 60 * (3 - 1 - 1) = 90 minutes ahead. Saving again while counting gives the
// same full time.
void TimeManager::Save() {
    // Loaded values are in range, so this stays far inside 64 bits.
    engine::LocalTime full = lifeAmount == maxLifeAmount
                                 ? engine::Clock::Now()
                                 : next + minutes{static_cast<int64_t>(minutesForNewLife) *
                                                  (static_cast<int64_t>(maxLifeAmount) - lifeAmount - 1)};
    Crypto::SetString(Const::KEY_SPIN_COUNTER(),
                      FormatSpinRecord({full, lifeAmount, maxLifeAmount, minutesForNewLife}));
}

void TimeManager::UseLife() {
    if (lifeAmount > 0) {
        // A full timer starts counting; a running one keeps its deadline.
        if (lifeAmount == maxLifeAmount) next = engine::Clock::Now() + minutes{minutesForNewLife};
        // Must follow the test for a full timer, which would no longer hold after the decrement.
        --lifeAmount;
        lifeNumberText = std::to_string(lifeAmount);
    }
    Save();
}

void TimeManager::OnNewLife(const RegenerationEventArg& arg) {
    if (RaiseNewLife.HasSubscribers()) RaiseNewLife.Raise(*this, arg);
}

void TimeManager::Update() {
    if (lifeAmount == maxLifeAmount) return;
    const engine::LocalTime now = engine::Clock::Now();
    const int64_t d = std::chrono::duration_cast<milliseconds>(next - now).count();
    // The first second after the deadline (or after a further whole minute, should a frame have
    // skipped that second).
    const int64_t late = -d;
    // 400 ms late passes, 1,500 ms does not, and 60,200 ms passes again because 60 whole seconds
    // leave no remainder.
    if (d < 0 && (late / 1000) % 60 == 0 && late % 1000 != 0) {
        // Raised before the increment, so listeners that ask LifeAmount() also see the old count.
        OnNewLife(RegenerationEventArg{lifeAmount});
        ++lifeAmount;
        lifeNumberText = std::to_string(lifeAmount);
        if (lifeAmount == maxLifeAmount) return;  // the screens hide the countdown when full
        // Counted from this frame, not from the old deadline.
        next = now + minutes{minutesForNewLife};
    }
    // `d` still refers to the deadline read above, so a new period shows from the next Update on.
    timerText = CountdownText(d);
}

// Saving on the way into the pause gives GetTime a current record to work from on the way back.
void TimeManager::OnApplicationPause(bool paused) {
    if (paused) {
        Save();
        return;
    }
    // Back from a pause: tokens are worked out again from the wall clock.
    TakeInstance();
    GetTime();
}

void TimeManager::OnApplicationQuit() {
    Save();
}

void TimeManager::OnDestroy() {
    Save();
}

}  // namespace hopper

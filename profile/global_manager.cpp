#include "profile/global_manager.h"

#include "engine/world.h"
#include "profile/achievement_report.h"
#include "profile/character.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "profile/mystery_box.h"

namespace hopper {

using Const = Helper::Const;

engine::InstanceRef<GlobalManager> GlobalManager::Instance;
engine::ContextEvent<const std::array<int, 3>&> GlobalManager::OnUpdateData;
engine::ContextEvent<const MisteryBox&> GlobalManager::OnMisteryBoxOpened;
engine::ContextEvent<> GlobalManager::OnCoinsSpent;

void GlobalManager::Awake() {
    if (Instance) {
        // The first scene was loaded again: this copy goes at once, but still runs the steps below
        // (a repeated Init rebuilds the same key).
        engine::DestroyImmediate(gameObject());
    } else {
        Instance = ref<GlobalManager>();
        engine::DontDestroyOnLoad(gameObject());
    }
    // The reads below need the key that Init builds; without it they would fall back to their
    // defaults, here character 0.
    Crypto::Init();
    currentCharacterIndex = Crypto::GetInt(Const::KEY_CHARACTER_SELECTED(), 0);
    FetchMysteryBox();
    if (maxCoinDebug) AddCoin(9999);
    // With no entry the flag keeps the value it already has, where a plain GetBool would replace
    // it with false.
    if (Crypto::HasKey(Const::KEY_SPIN_FREE_HAS_TAKEN()))
        isFreeSpinTaken = Crypto::GetBool(Const::KEY_SPIN_FREE_HAS_TAKEN(), false);
}

int GlobalManager::Coins() const {
    return Crypto::GetInt(Const::KEY_COIN(), 0);
}
int GlobalManager::Score() const {
    return Crypto::GetInt(Const::KEY_SCORE(), 0);
}
int GlobalManager::BestScore() const {
    return Crypto::GetInt(Const::KEY_BEST_SCORE(), 0);
}

// The screens clamp the index before they use it; out of range reads as no character.
engine::Prefab GlobalManager::currentCharacterSelected() const {
    if (currentCharacterIndex < 0 || static_cast<size_t>(currentCharacterIndex) >= characters.size())
        return nullptr;
    return characters[static_cast<size_t>(currentCharacterIndex)];
}

void GlobalManager::RaiseOnUpdateData() {
    if (!OnUpdateData.HasSubscribers()) return;
    // Listeners get what the store holds, not what the caller computed: after a failed write they
    // see the old value.
    std::array<int, 3> data = {Crypto::GetInt(Const::KEY_COIN(), 0), Crypto::GetInt(Const::KEY_SCORE(), 0),
                               Crypto::GetInt(Const::KEY_BEST_SCORE(), 0)};
    OnUpdateData.Raise(data);
}

// A missing balance reads as 0, so the first grant creates the entry: 0 + 50 stores 50, and 20
// more stores 70.
void GlobalManager::AddCoin(int amount) {
    Crypto::SetInt(Const::KEY_COIN(), Crypto::GetInt(Const::KEY_COIN(), 0) + amount);
    RaiseOnUpdateData();
}

// No lower bound: callers check the balance first. No event either: a screen reads Coins again.
bool GlobalManager::UseCoin(int amount) {
    if (!Crypto::SetInt(Const::KEY_COIN(), Crypto::GetInt(Const::KEY_COIN(), 0) - amount)) return false;
    OnCoinsSpent.Raise();
    return true;
}

// Replaces the last score instead of adding to it. With a best of 40, an amount of 35 stores score
// 35 and leaves the best alone, while 41 is stored as both; a tie writes no new best.
void GlobalManager::AddScore(int amount) {
    int best = Crypto::GetInt(Const::KEY_BEST_SCORE(), 0);
    Crypto::SetInt(Const::KEY_SCORE(), amount);
    if (best < amount) Crypto::SetInt(Const::KEY_BEST_SCORE(), amount);
    RaiseOnUpdateData();
}

// Changes nothing; it lets listeners fill themselves with the current values.
void GlobalManager::OnLoadData() {
    RaiseOnUpdateData();
}

int GlobalManager::CurrentGoal(const std::string& id) const {
    return Crypto::GetInt(Const::KEY_MISTERY_BOX_GOAL(id), 0);
}

// Appends without clearing the list, so a second call on the same object would give each open box
// a second record.
void GlobalManager::FetchMysteryBox() {
    for (const auto& box : misteryBoxes) {
        if (!box || Crypto::HasKey(Const::KEY_MISTERY_BOX(box->IdMisteryBox))) continue;  // granted for good
        auto record = std::make_shared<MysteryData>();
        record->mysteryBox = box;
        record->currentGoal = CurrentGoal(box->IdMisteryBox);
        misteryBoxFounds.push_back(std::move(record));
    }
}

void GlobalManager::MisteryBoxCheckV2(int score, const std::string& compareValue, bool fetchAll) {
    // Stays empty when no character is selected. A parsed box never has an empty valueState, so
    // without fetchAll none of them matches then.
    std::string playing;
    if (engine::Prefab selected = currentCharacterSelected())
        if (auto* c = selected->GetComponent<Character>()) playing = UpperName(c->characterName);

    // A step counted; its progress for the test.
    auto countStep = [score](MysteryData& r) {
        // The returned number is held against maxGoal. With maxGoal 3 and a stored count of 2, the
        // next FEW_TIMES step stores and returns 3, which meets the goal. ONCE_PLAYED returns the
        // score of this one call, so it needs a score of 3 or more, and its count is not stored.
        ++r.currentGoal;
        switch (r.mysteryBox->misteryBoxGoalType) {
            case MisteryBoxGoalType::ONCE_PLAYED:
                return score;
            case MisteryBoxGoalType::FEW_TIMES:
                r.progressGoal(r.currentGoal);
                return r.currentGoal;
        }
        return r.currentGoal;
    };

    std::shared_ptr<MysteryData> met;
    // A copy of the list: the announcement below may run code that touches the profile.
    const std::vector<std::shared_ptr<MysteryData>> records = misteryBoxFounds;
    for (const auto& r : records) {
        if (!r || !r->mysteryBox || r->isTaken) continue;
        const MisteryBox& box = *r->mysteryBox;
        if (!fetchAll && box.valueState != playing) continue;
        bool isMet = false;
        switch (box.misteryBoxType) {
            case MisteryBoxType::SCORE:
                isMet = countStep(*r) >= box.maxGoal;
                break;
            // Counts no step: a maxGoal of 0 marks a box that opens on the matching compareValue
            // alone.
            case MisteryBoxType::UNLOCK:
                isMet = box.valueState == compareValue && box.maxGoal <= 0;
                break;
            case MisteryBoxType::STATE: {
                // Counted before the comparison, so the step is kept even when compareValue does
                // not match.
                int progress = countStep(*r);
                isMet = box.valueState == compareValue && progress >= box.maxGoal;
                break;
            }
        }
        if (isMet) {
            met = r;
            break;  // one grant per check: the rest wait for the next one
        }
    }

    if (met) {
        std::shared_ptr<MisteryBox> box = met->mysteryBox;  // kept alive through the handlers
        using R = MisteryBoxRewardType;
        const R reward = box->misteryBoxRewardType;
        int coins = (reward == R::COIN_ONLY || reward == R::COIN_AND_CHARACTER) ? box->rewardCoin : 0;
        bool character = reward == R::CHARACTER_ONLY || reward == R::COIN_AND_CHARACTER;
        // The name is upper-cased so that the entry is the same however the reward is spelt, and 1
        // is the one integer that GetBool reads as true.
        if (character) Crypto::SetInt(Const::KEY_CONVERT(UpperName(box->rewardCharacter)), 1);
        if (box->canReset) {
            met->progressGoal(0);
        } else {
            std::string marker = Const::KEY_MISTERY_BOX(box->IdMisteryBox);
            // FetchMysteryBox only asks whether this entry exists, so its content does not matter;
            // the marker's own name serves as the value.
            Crypto::SetString(marker, marker);
            met->isTaken = true;
        }
        // The record is finished before AddCoin, because that call and the event after it may run
        // handlers that look at the profile.
        met->currentGoal = 0;
        AddCoin(coins);
        if (OnMisteryBoxOpened.HasSubscribers()) OnMisteryBoxOpened.Raise(*box);
        ReportAchievement(box->achievementId,
                          {{"id", box->IdMisteryBox},
                           {"reward", MisteryBoxRewardTypeName(reward)},
                           {"coins", coins},
                           {"character", character ? box->rewardCharacter : std::string()},
                           {"score", score}});
    }
    // Runs whether or not a box was granted. After a grant listeners therefore hear twice: first
    // the new coins with the previous score, then the new score.
    AddScore(score);
}

}  // namespace hopper

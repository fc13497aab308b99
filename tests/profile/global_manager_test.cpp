// The profile: what a first and a second start read, scores and the best score, coins, the copy
// that a reloaded first scene makes, and the reset.
#include <array>
#include <vector>

#include "engine/event_log.h"
#include "profile/reset.h"
#include "services/sound_manager.h"
#include "tests/profile/profile_world.h"

namespace {

using hopper::Crypto;
using hopper::GlobalManager;
using Const = hopper::Helper::Const;

// Every test here runs on a fresh ProfileWorld. The listener kept in this fixture is attached to a
// static event, so the fixture has to take it off again before it goes away.
class Profile : public profiletest::ProfileWorld {
protected:
    void TearDown() override {
        // OnUpdateData is static and outlives the test object, while the handler added by Listen
        // captures this. Without the clear, a profile in a later test would call into a destroyed
        // fixture.
        GlobalManager::OnUpdateData.Clear();
        ProfileWorld::TearDown();
    }
    // Every OnUpdateData payload from now on.
    std::vector<std::array<int, 3>>& Listen() {
        // Earlier announcements are not replayed, so call this after the set-up steps a test does
        // not want to see. The returned reference is to the live list and keeps growing.
        GlobalManager::OnUpdateData.Add([this](const std::array<int, 3>& d) { heard_.push_back(d); });
        return heard_;
    }
    std::vector<std::array<int, 3>> heard_;
};

TEST_F(Profile, FirstStartReadsZerosAndASecondStartReadsWhatWasStored) {
    GlobalManager& first = MakeProfile();
    EXPECT_EQ(GlobalManager::Instance.get(), &first);
    EXPECT_TRUE(first.gameObject().dontDestroyOnLoad());
    EXPECT_TRUE(Crypto::isInitialized());
    EXPECT_EQ(first.Coins(), 0);
    EXPECT_EQ(first.Score(), 0);
    EXPECT_EQ(first.BestScore(), 0);
    EXPECT_EQ(first.currentCharacterIndex, 0);
    EXPECT_FALSE(first.isFreeSpinTaken);  // no entry: stays false

    first.AddCoin(7);
    first.AddScore(3);
    // These two go straight into the store and not through the manager, so only the next start can
    // bring them into its fields.
    Crypto::SetInt(Const::KEY_CHARACTER_SELECTED(), 2);
    Crypto::SetBool(Const::KEY_SPIN_FREE_HAS_TAKEN(), true);

    // The old world is destroyed here, so first must not be touched after this line.
    Restart();
    GlobalManager& second = MakeProfile();
    EXPECT_EQ(second.Coins(), 7);
    EXPECT_EQ(second.Score(), 3);
    EXPECT_EQ(second.BestScore(), 3);
    EXPECT_EQ(second.currentCharacterIndex, 2);
    EXPECT_TRUE(second.isFreeSpinTaken);
}

TEST_F(Profile, AddScoreKeepsTheBestAndAnnouncesCoinsScoreAndBest) {
    GlobalManager& p = MakeProfile();
    p.AddCoin(4);
    p.AddScore(3);
    // At this point coins are 4, score 3 and best 3; the two earlier announcements are not heard.
    auto& heard = Listen();
    p.AddScore(5);
    p.AddScore(2);
    p.AddScore(5);  // a tie leaves the best as it is
    p.AddScore(0);  // what a menu unlock does
    std::vector<std::array<int, 3>> expected = {{4, 5, 5}, {4, 2, 5}, {4, 5, 5}, {4, 0, 5}};
    // AddScore replaces the score and does not sum it: after 5, adding 2 gives score 2 while the
    // best stays 5.
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(p.Score(), 0);
    EXPECT_EQ(p.BestScore(), 5);
}

TEST_F(Profile, AddCoinAnnouncesEvenZeroAndUseCoinGoesBelowZeroSilentlyWithTheUnlockSound) {
    auto& sm = world().CreateGameObject("SoundManager").AddComponent<hopper::SoundManager>();
    GlobalManager& p = MakeProfile();
    auto& heard = Listen();
    p.AddCoin(3);
    p.AddCoin(0);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1][0], 3);

    std::vector<nlohmann::json> sounds;
    engine::EventLog::SetSink([&](const std::string& type, nlohmann::json f) {
        if (type == "sound") sounds.push_back(f);
    });
    p.UseCoin(5);
    // The sink captures the local vector sounds, so it is taken off before that vector goes out of
    // scope.
    engine::EventLog::SetSink(nullptr);
    // 3 + 0 - 5 = -2: spending more than there is gets neither refused nor cut off at zero.
    EXPECT_EQ(p.Coins(), -2);
    EXPECT_EQ(heard.size(), 2u);  // no event: screens read Coins again
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_FLOAT_EQ(sounds[0]["volume"].get<float>(), 1.0f);
    EXPECT_EQ(sm.unlock.simultaneousPlayCount, 1);
}

TEST_F(Profile, ACopyFromAReloadedSceneRemovesItselfButStillRunsItsCreationSteps) {
    GlobalManager& first = MakeProfile();
    first.AddCoin(1);
    // Built while first still lives, which is the situation after a scene is loaded again.
    GlobalManager& copy = MakeProfile({}, {}, /*maxCoinDebug=*/true);
    EXPECT_FALSE(copy.alive());
    EXPECT_EQ(GlobalManager::Instance.get(), &first);
    EXPECT_EQ(first.Coins(), 1 + 9999);  // the copy's debug grant still happened
    // One more frame lets any delayed part of the removal run; it must not clear or replace
    // Instance.
    world().Frame(1.0 / 60);
    EXPECT_EQ(GlobalManager::Instance.get(), &first);
}

TEST_F(Profile, ResetDataWipesProgressButFreeCharactersStayUnlocked) {
    engine::Prefab free = MakeCharacter("chicken");
    engine::Prefab bought = MakeCharacter("cat", hopper::UnlockType::COIN, 5);
    GlobalManager& p = MakeProfile({}, {free, bought});
    p.AddCoin(20);
    p.AddScore(9);
    ASSERT_TRUE(bought->GetComponent<hopper::Character>()->Unlock());

    world().CreateGameObject("Reset").AddComponent<hopper::Reset>().ResetData();
    // The same running manager reads zero, with no restart in between.
    EXPECT_EQ(p.Coins(), 0);
    EXPECT_EQ(p.BestScore(), 0);
    EXPECT_TRUE(free->GetComponent<hopper::Character>()->IsUnlocked());
    EXPECT_FALSE(bought->GetComponent<hopper::Character>()->IsUnlocked());
    EXPECT_FALSE(Crypto::HasKey(Crypto::RandKey()));  // the next start draws a new install number
}

}  // namespace

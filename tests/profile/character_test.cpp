// Characters: buying with coins, free ones, and the unlock entry shared by names that differ in case.
#include "engine/log.h"
#include "tests/profile/profile_world.h"
#include "tests/support/write_failing_crypto.h"

namespace {

using hopper::Character;
using hopper::UnlockType;

class Characters : public profiletest::ProfileWorld {};

TEST_F(Characters, UnlockNeedsTheWholePriceAndSpendsItOnce) {
    engine::Prefab cow = MakeCharacter("cow", UnlockType::COIN, 100);
    hopper::GlobalManager& p = MakeProfile({}, {cow});
    // The component sits on the template itself; no clone is needed to buy a character.
    Character& c = *cow->GetComponent<Character>();
    struct Step {
        int balanceBefore;
        bool result;
        int balanceAfter;
        bool unlocked;
    };
    // 99 is short; 100 buys it; once bought it costs nothing more.
    const Step steps[] = {{99, false, 99, false}, {100, true, 0, true}, {100, true, 100, true}};
    for (const Step& s : steps) {
        // Adding the difference sets the balance to the step's value: +99, then +1, then +100
        // after the purchase has emptied it. The steps build on each other, so their order
        // matters.
        p.AddCoin(s.balanceBefore - p.Coins());
        EXPECT_EQ(c.Unlock(), s.result) << s.balanceBefore;
        EXPECT_EQ(p.Coins(), s.balanceAfter) << s.balanceBefore;
        EXPECT_EQ(c.IsUnlocked(), s.unlocked) << s.balanceBefore;
    }
}

TEST_F(Characters, AnUnlockThatCannotBeSavedSaysSoAndKeepsTheCoins) {
    engine::Prefab cow = MakeCharacter("cow", UnlockType::COIN, 100);
    hopper::GlobalManager& p = MakeProfile({}, {cow});
    Character& c = *cow->GetComponent<Character>();
    p.AddCoin(150);
    // No write goes through; or the unlock is written and the coins' write fails.
    for (int writes : {0, 1}) {
        SCOPED_TRACE(writes);
        engine::LogCapture log;
        // Made anew in each pass and gone at its end, so the purchase after the loop can write
        // again.
        testsupport::FailingWrites failing;
        failing.AllowWrites(writes);
        EXPECT_FALSE(c.Unlock());
        EXPECT_EQ(p.Coins(), 150);
        // With one write allowed the unlock entry gets through before the coins fail, so Unlock
        // must take it back; otherwise the character would be had for nothing.
        EXPECT_FALSE(c.IsUnlocked());
        EXPECT_TRUE(log.Contains("could not be saved"));
    }
    // The failed tries leave nothing behind: the same purchase now works and takes 100 of the 150
    // coins.
    EXPECT_TRUE(c.Unlock());
    EXPECT_EQ(p.Coins(), 50);
}

TEST_F(Characters, FreeOnesAreUnlockedAndNamesInAnyCaseShareTheirEntry) {
    engine::Prefab chicken = MakeCharacter("chicken");
    engine::Prefab lower = MakeCharacter("baby_duck", UnlockType::MYSTERYBOX, 0);
    engine::Prefab upper = MakeCharacter("BABY_Duck", UnlockType::COIN, 0);
    MakeProfile({}, {chicken, lower, upper});
    EXPECT_TRUE(chicken->GetComponent<Character>()->IsUnlocked());
    // A price of 0 does not unlock a character by itself; Unlock still has to be called.
    EXPECT_FALSE(upper->GetComponent<Character>()->IsUnlocked());
    ASSERT_TRUE(lower->GetComponent<Character>()->Unlock());  // a price of 0 on an empty balance
    EXPECT_TRUE(upper->GetComponent<Character>()->IsUnlocked());
    // The entry is stored under the upper-case name, whichever spelling was used to unlock it.
    EXPECT_EQ(hopper::Crypto::GetInt(hopper::Helper::Const::KEY_CONVERT("BABY_DUCK")), 1);
}

TEST_F(Characters, AClonedCharacterGetsAnUpperCaseNameBeforeItsFirstFrame) {
    engine::Prefab duck = MakeCharacter("baby_duck");
    engine::GameObject& clone = world().Instantiate(*duck);
    // Instantiate copies the template's text as it is; the upper-case form is there once a frame
    // has run.
    EXPECT_EQ(clone.GetComponent<Character>()->characterName, "baby_duck");
    world().Frame(1.0 / 60);
    EXPECT_EQ(clone.GetComponent<Character>()->characterName, "BABY_DUCK");
    EXPECT_EQ(duck->GetComponent<Character>()->characterName, "baby_duck");  // the template keeps its text
}

}  // namespace

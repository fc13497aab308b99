// The authored characters and mystery boxes: the shipped files keep the game's rules, and damaged
// files are refused with the file and the field named.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "content/profile_content.h"
#include "engine/random.h"
#include "profile/character.h"
#include "profile/mystery_box.h"

namespace {

using hopper::CharacterInfo;
using hopper::MisteryBox;
using hopper::MisteryBoxRewardType;
using hopper::UnlockType;

// The game services' achievement names, one mystery box each.
const std::vector<std::string> kAchievements = {
    "achievement_pig_1000_meters",     "achievement_unlock_horse",         "achievement_unlock_cat",
    "achievement_unlock_mammoth",      "achievement_mammoth_1500_meters",  "achievement_panda_1000_meters",
    "achievement_pigeon_1500_meters",  "achievement_ladybug_120_meters",   "achievement_horse_200_meters",
    "achievement_gorilla_100_meters",  "achievement_unlock_walrus",        "achievement_ladybug_1000_meters",
    "achievement_cat_100_meters",      "achievement_chicken_1500_meters",  "achievement_pinguin_1500_meters",
    "achievement_snail_150_meters",    "achievement_unlock_cow",           "achievement_unlock_pig",
    "achievement_snail_1000_meters",   "achievement_baby_duck_500_meters", "achievement_unlock_hippo",
    "achievement_hippo_150_meters",    "achievement_goat_1500_meters",     "achievement_cow_1500_meters",
    "achievement_unlock_eagle",        "achievement_walrus_1500_meters",   "achievement_panda_120_meters",
    "achievement_unlock_goat",         "achievement_unlock_panda",         "achievement_unlock_elephant",
    "achievement_hog_120_meters",      "achievement_mammoth_200_meters",   "achievement_unlock_hog",
    "achievement_unlock_pinguin",      "achievement_pinguin_200_meters",   "achievement_turtle_1000_meters",
    "achievement_unlock_ladybug",      "achievement_horse_1500_meters",    "achievement_hog_800_meters",
    "achievement_cat_500_meters",      "achievement_turtle_150_meters",    "achievement_unlock_mallard",
    "achievement_elephant_500_meters", "achievement_unlock_chicken",       "achievement_baby_duck_100_meters",
    "achievement_mallard_1500_meters", "achievement_unlock_pigeon",        "achievement_goat_200_meters",
    "achievement_unlock_turtle",       "achievement_elephant_100_meters",  "achievement_chicken_200_meters",
    "achievement_pig_150_meters",      "achievement_gorilla_500_meters",   "achievement_eagle_1500_meters",
    "achievement_unlock_gorilla",      "achievement_mallard_200_meters",   "achievement_unlock_snail",
    "achievement_hippo_1000_meters"};

// True for the two reward types that hand over a character, with or without coins. For the others
// rewardCharacter plays no part.
bool PaysCharacter(const MisteryBox& b) {
    return b.misteryBoxRewardType == MisteryBoxRewardType::CHARACTER_ONLY ||
           b.misteryBoxRewardType == MisteryBoxRewardType::COIN_AND_CHARACTER;
}

// Derives the expected animals, goals and states from the achievement names and holds the shipped
// files against them. A new animal or distance therefore needs a matching achievement name, box
// and character.
TEST(ShippedProfileData, OneCharacterPerAnimalAndOneBoxPerAchievement) {
    auto characters = hopper::LoadCharacters();
    // An assertion that ends the test, because the list is dereferenced further down.
    ASSERT_TRUE(characters.ok()) << characters.error();
    auto boxes = hopper::LoadMysteryBoxes();
    ASSERT_TRUE(boxes.ok()) << boxes.error();
    // The result is the error text; an empty string means the two files agree.
    EXPECT_EQ(hopper::content::CheckBoxesAgainstCharacters(*boxes, *characters, "boxes"), "");

    // For achievement_baby_duck_500_meters the distance pattern captures baby_duck and 500. An
    // unlock name has no number before "meters", so it fails the first pattern and goes to the
    // second.
    const std::regex distance("achievement_(.+)_([0-9]+)_meters"), unlock("achievement_unlock_(.+)");
    std::set<std::string> animals;
    for (const auto& a : kAchievements) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(a, m, distance) || std::regex_match(a, m, unlock)) << a;
        // Both patterns keep the animal in group 1, so it does not matter which one matched. The
        // set folds the several achievements of one animal into one entry.
        animals.insert(m[1]);
    }
    ASSERT_EQ(animals.size(), 21u);
    std::set<std::string> names;
    int free = 0;
    for (const CharacterInfo& c : *characters) {
        names.insert(c.characterName);
        // The model name is fixed by the character name: cat needs animal_cat.
        EXPECT_EQ(c.model, "animal_" + c.characterName);
        // The comparison adds 1 or 0, which makes this a count of free characters.
        free += c.unlockType == UnlockType::FREE;
        if (c.unlockType == UnlockType::COIN) {
            // Both ends of the range are allowed.
            EXPECT_TRUE(c.price >= 50 && c.price <= 500) << c.characterName;
        }
        if (c.unlockType == UnlockType::MYSTERYBOX) {
            // A character that can't be bought must have its information text switched on and
            // filled in.
            EXPECT_TRUE(c.enableInfo && !c.textInfo.empty()) << c.characterName;
        }
    }
    // Fails both for an animal without a character and for a character that no achievement
    // mentions.
    EXPECT_EQ(names, animals);
    EXPECT_EQ(free, 1);

    // Works together with the set comparison at the end: with equal sizes and equal sets, no
    // achievement can be used by two boxes.
    ASSERT_EQ(boxes->size(), kAchievements.size());
    std::set<std::string> reported;
    for (const auto& b : *boxes) {
        reported.insert(b->achievementId);
        std::smatch m;
        if (std::regex_match(b->achievementId, m, distance)) {
            EXPECT_EQ(b->misteryBoxType, hopper::MisteryBoxType::SCORE) << b->achievementId;
            EXPECT_EQ(b->misteryBoxGoalType, hopper::MisteryBoxGoalType::ONCE_PLAYED) << b->achievementId;
            // The goal must equal the number in the name: achievement_cat_100_meters needs maxGoal
            // 100, reached in a single run.
            EXPECT_EQ(b->maxGoal, std::stoi(m[2])) << b->achievementId;
            EXPECT_GT(b->rewardCoin, 0) << b->achievementId;
        } else {
            // Fills m again with the unlock match, since the failed distance match left nothing in
            // it. The check of valueState below reads group 1 from whichever pattern matched.
            ASSERT_TRUE(std::regex_match(b->achievementId, m, unlock)) << b->achievementId;
            EXPECT_EQ(b->misteryBoxType, hopper::MisteryBoxType::UNLOCK) << b->achievementId;
            // An unlock box with any higher goal would never open from the menu, where the check
            // runs with score 0.
            EXPECT_EQ(b->maxGoal, 0) << b->achievementId;
        }
        // The state has to be the animal in upper case, the form in which the checks are given the
        // character name.
        EXPECT_EQ(b->valueState, hopper::UpperName(m[1].str())) << b->achievementId;
        EXPECT_FALSE(b->canReset) << b->achievementId;
    }
    EXPECT_EQ(reported, std::set<std::string>(kAchievements.begin(), kAchievements.end()));
}

// Guards against a circle in the data, such as two characters that can each be won only by playing
// the other.
TEST(ShippedProfileData, EveryMysteryBoxCharacterCanBeWonFromWhatThePlayerCanBuy) {
    auto characters = hopper::LoadCharacters();
    auto boxes = hopper::LoadMysteryBoxes();
    ASSERT_TRUE(characters.ok() && boxes.ok());
    // playable starts with the free and the coin characters. Names go in as upper case, and
    // rewardCharacter is later added as it stands, so it has to be spelled the same way to count.
    std::set<std::string> playable, toWin;
    for (const CharacterInfo& c : *characters)
        (c.unlockType == UnlockType::MYSTERYBOX ? toWin : playable)
            .insert(hopper::UpperName(c.characterName));
    ASSERT_FALSE(toWin.empty());
    // Boxes won with playable characters make more characters playable, until nothing changes.
    for (bool grew = true; grew;) {
        // Another pass is needed whenever one added a character, because a box earlier in the list
        // may be open to that new one. If CHICKEN wins A and A wins B, B is found even when its
        // box is listed first. The loop ends because the set only grows and the rewards are
        // limited in number.
        grew = false;
        for (const auto& b : *boxes)
            if (PaysCharacter(*b) && playable.count(b->valueState) &&
                playable.insert(b->rewardCharacter).second)
                grew = true;
    }
    // Reports each character left out by name and does not stop at the first.
    for (const std::string& c : toWin) EXPECT_TRUE(playable.count(c)) << c << " cannot be won";
}

struct BadFile {
    const char* json;
    const char* fragment;  // the error must name this field
};

TEST(ProfileDataFiles, DamagedCharactersAreRefusedNamingTheField) {
    // Each row breaks one rule. Among them: a price given as text, two names that differ only in
    // case, an unknown field (prise), and enableInfo without a textInfo. A list whose only
    // character costs coins is refused at its unlockType.
    const BadFile cases[] = {
        {"{", "not valid JSON"},
        {R"({"characters": []})", "characters must be"},
        {R"({"characters": [{"characterName": "cat", "unlockType": "COIN", "price": 5, "model": "m", "template": "t"}]})",
         "characters[0].unlockType"},
        {R"({"characters": [{"characterName": "cat", "unlockType": "FREE", "model": "m", "template": "t"},
                            {"characterName": "dog", "unlockType": "COIN", "price": "5", "model": "m", "template": "u"}]})",
         "characters[1].price"},
        {R"({"characters": [{"characterName": "cat", "unlockType": "FREE", "model": "m", "template": "t"},
                            {"characterName": "CAT", "unlockType": "FREE", "model": "m", "template": "u"}]})",
         "characters[1].characterName"},
        {R"({"characters": [{"characterName": "cat", "unlockType": "GIFT", "model": "m", "template": "t"}]})",
         "characters[0].unlockType"},
        {R"({"characters": [{"characterName": "cat", "unlockType": "FREE", "model": "m", "template": "t", "prise": 1}]})",
         "characters[0].prise"},
        {R"({"characters": [{"characterName": "cat", "unlockType": "FREE", "model": "m", "template": "t", "enableInfo": true}]})",
         "characters[0].textInfo"},
    };
    for (const BadFile& c : cases) {
        // The JSON comes from the row; the path is passed as a label and has to come back at the
        // front of the message.
        auto r = hopper::ParseCharacters(c.json, "data/characters.json");
        ASSERT_FALSE(r.ok()) << c.json;
        EXPECT_NE(r.error().find("data/characters.json: "), std::string::npos) << r.error();
        // The index is part of the fragment, so an error that blames the wrong entry also fails.
        EXPECT_NE(r.error().find(c.fragment), std::string::npos) << r.error();
    }
}

TEST(ProfileDataFiles, DamagedBoxesAreRefusedNamingTheField) {
    // Completes a box whose first three fields are good, so that the fields passed in are the only
    // possible cause of the refusal.
    auto box = [](const std::string& fields) {
        return R"({"boxes": [{"misteryBoxType": "SCORE", "maxGoal": 5, "achievementId": "a", )" + fields +
               "}]}";
    };
    // Pairs with a std::string are used here because box builds its text at run time; a const
    // char* as in BadFile would point into a destroyed temporary. The rows show that the state
    // must be upper case, that a coin or character reward needs its own field, and that maxgoal is
    // not accepted as maxGoal.
    const std::pair<std::string, const char*> cases[] = {
        {box(R"("valueState": "cat", "misteryBoxRewardType": "NONE")"), "boxes[0].valueState"},
        {box(R"("valueState": "CAT", "misteryBoxRewardType": "COIN_ONLY")"), "boxes[0].rewardCoin"},
        {box(R"("valueState": "CAT", "misteryBoxRewardType": "CHARACTER_ONLY")"), "boxes[0].rewardCharacter"},
        {box(R"("valueState": "CAT", "misteryBoxRewardType": "LOTS")"), "boxes[0].misteryBoxRewardType"},
        {box(R"("valueState": "CAT", "misteryBoxRewardType": "NONE", "maxgoal": 3)"), "boxes[0].maxgoal"},
        {R"({"boxes": [{"misteryBoxType": "SCORE", "valueState": "CAT", "misteryBoxRewardType": "NONE", "achievementId": "a"}]})",
         "boxes[0].maxGoal is missing"},
    };
    for (const auto& [json, fragment] : cases) {
        auto r = hopper::ParseMysteryBoxes(json, "data/mystery_boxes.json");
        ASSERT_FALSE(r.ok()) << json;
        EXPECT_NE(r.error().find("data/mystery_boxes.json: "), std::string::npos) << r.error();
        // The last row also expects the words "is missing", so an absent field must be told apart
        // from a wrong one.
        EXPECT_NE(r.error().find(fragment), std::string::npos) << r.error();
    }

    // Across the files: a state, a reward or an identifier that clashes with the characters.
    std::vector<CharacterInfo> cat(1);
    // The only character the boxes below may refer to.
    cat[0].characterName = "cat";
    // Builds a list of one box in memory, without the parser, so only the check across the two
    // lists is under test. An empty reward gives type NONE, otherwise the box pays just that
    // character.
    auto one = [](std::string state, std::string id, std::string reward) {
        auto b = std::make_shared<MisteryBox>();
        b->valueState = state;
        b->IdMisteryBox = id;
        b->rewardCharacter = reward;
        b->misteryBoxRewardType =
            reward.empty() ? MisteryBoxRewardType::NONE : MisteryBoxRewardType::CHARACTER_ONLY;
        return std::vector<std::shared_ptr<MisteryBox>>{b};
    };
    using hopper::content::CheckBoxesAgainstCharacters;
    // There is no dog in the list, so a box played with DOG could never be met.
    EXPECT_NE(CheckBoxesAgainstCharacters(one("DOG", "B1", ""), cat, "f").find("f: boxes[0].valueState"),
              std::string::npos);
    // The state is good here, so the error has to come from the reward.
    EXPECT_NE(CheckBoxesAgainstCharacters(one("CAT", "B1", "dog"), cat, "f").find("boxes[0].rewardCharacter"),
              std::string::npos);
    // An identifier equal to a character's name is a clash, even though the state and reward are
    // in order.
    EXPECT_NE(CheckBoxesAgainstCharacters(one("CAT", "CAT", ""), cat, "f").find("boxes[0].IdMisteryBox"),
              std::string::npos);
    // Passes with "Cat" against "cat": the reward is compared without regard to case.
    EXPECT_EQ(CheckBoxesAgainstCharacters(one("CAT", "B1", "Cat"), cat, "f"), "");
}

TEST(ProfileDataFiles, ABoxWithoutAnIdDrawsTenCapitalLetters) {
    // A fixed seed makes the drawn identifier the same in each run.
    engine::Random::InitState(3);
    auto r = hopper::ParseMysteryBoxes(
        R"({"boxes": [{"misteryBoxType": "UNLOCK", "maxGoal": 0, "valueState": "CAT", "misteryBoxRewardType": "NONE", "achievementId": "a"}]})",
        "f");
    ASSERT_TRUE(r.ok()) << r.error();
    // A reference into the box held by r, so r has to stay alive while id is used.
    const std::string& id = (*r)[0]->IdMisteryBox;
    EXPECT_EQ(id.size(), 10u);
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << id;
    // The second argument switches to lower-case letters, the first gives the length.
    std::string lower = MisteryBox::RandomString(6, true);
    EXPECT_TRUE(lower.size() == 6 &&
                std::all_of(lower.begin(), lower.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
}

TEST(MissionLists, AddAndRemoveEntries) {
    hopper::MissionList list;
    list.AddNew();
    list.AddNew();
    // Only the second entry is marked, so the end of the test can tell which of the two was
    // removed.
    list.missionLists[1].desc = "second";
    // The second entry moves up to index 0 and the list has one left, so 5 and -1 below are both
    // out of range.
    list.Remove(0);
    list.Remove(5);  // nothing there: nothing happens
    list.Remove(-1);
    ASSERT_EQ(list.missionLists.size(), 1u);
    EXPECT_EQ(list.missionLists[0].desc, "second");
}

}  // namespace

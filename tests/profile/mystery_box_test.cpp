// Mystery boxes: which hop or menu unlock grants which box, over small box lists and two characters
// ("cat" and "dog"), with restarts in between; and what a grant does.
#include <cctype>
#include <map>
#include <sstream>

#include "engine/event_log.h"
#include "profile/achievement_report.h"
#include "tests/profile/profile_world.h"

namespace {

using hopper::GlobalManager;
using hopper::MisteryBox;
using hopper::MisteryBoxGoalType;
using hopper::MisteryBoxRewardType;
using hopper::MisteryBoxType;
using Const = hopper::Helper::Const;

// One row of a box list. The first five fields are given in each row; the defaults make a box that
// pays 1 coin and cannot repeat.
struct BoxDef {
    std::string id;
    MisteryBoxType type;
    MisteryBoxGoalType goal;
    int maxGoal;
    std::string state;
    bool canReset = false;
    MisteryBoxRewardType reward = MisteryBoxRewardType::COIN_ONLY;
    int coins = 1;
    std::string character = "";
};

// Makes a new MisteryBox from a row. The achievement name is derived from the id, so NONE1 reports
// achievement_NONE1.
std::shared_ptr<MisteryBox> Box(const BoxDef& s) {
    auto b = std::make_shared<MisteryBox>();
    b->IdMisteryBox = s.id;
    b->misteryBoxType = s.type;
    b->misteryBoxGoalType = s.goal;
    b->maxGoal = s.maxGoal;
    b->valueState = s.state;
    b->canReset = s.canReset;
    b->misteryBoxRewardType = s.reward;
    b->rewardCoin = s.coins;
    b->rewardCharacter = s.character;
    b->achievementId = "achievement_" + s.id;
    return b;
}

constexpr auto SCORE = MisteryBoxType::SCORE;
constexpr auto UNLOCK = MisteryBoxType::UNLOCK;
constexpr auto STATE = MisteryBoxType::STATE;
constexpr auto ONCE = MisteryBoxGoalType::ONCE_PLAYED;
constexpr auto FEW = MisteryBoxGoalType::FEW_TIMES;

// Steps: "run cat 60" hops with the cat at scores 1..60; "unlock dog" a menu unlock of the dog;
// "restart" closes and reopens the app. A grant is written "<box>@<character>:<score>" for a hop and
// "<box>@unlock <character>" for a menu unlock.
struct Case {
    // Shown by PrintTo and, with other characters replaced, used in the test's own name, so it
    // must stay unique after that replacement.
    const char* name;
    std::vector<BoxDef> boxes;
    std::vector<std::string> steps;
    std::vector<std::string> grants;
    // Read through CurrentGoal after the last step. Rows that leave it out check no progress.
    std::map<std::string, int> storedProgress = {};  // by box id, at the end
};

// Two rows traced. CAT200 counts 120 cat hops, skips the dog's 30, and after the restart needs 80
// more, so the grant falls at cat:80. With CAT2 and CATFEW3, hop 1 counts CATFEW3 to 1, hop 2
// grants CAT2 and stops before CATFEW3, and hops 3 and 4 bring it to 3, so its grant falls at
// cat:4.
const Case kCases[] = {
    {"once played: at 50 with its character only, and only once",
     {{"CAT50", SCORE, ONCE, 50, "CAT"}},
     {"run dog 60", "run cat 49", "run cat 60", "restart", "run cat 60"},
     {"CAT50@cat:50"}},
    {"few times: every hop with its character counts, across restarts",
     {{"CAT200", SCORE, FEW, 200, "CAT"}},
     {"run cat 120", "run dog 30", "restart", "run cat 100"},
     {"CAT200@cat:80"}},
    {"few times: progress is stored while it counts",
     {{"CAT200", SCORE, FEW, 200, "CAT"}},
     {"run cat 3", "restart", "run cat 4"},
     {},
     {{"CAT200", 7}}},
    {"unlock with goal 0: granted when its character is unlocked in the menu",
     {{"UDOG", UNLOCK, ONCE, 0, "DOG"}},
     {"run cat 5", "unlock cat", "unlock dog", "unlock dog"},
     {"UDOG@unlock dog"}},
    {"unlock with goal 1: never granted",
     {{"UDOG1", UNLOCK, ONCE, 1, "DOG"}},
     {"unlock dog", "run dog 10"},
     {}},
    {"unlock with goal 0 for the character in play: granted at its first hop",
     {{"UDOG", UNLOCK, ONCE, 0, "DOG"}},
     {"run cat 3", "run dog 3"},
     {"UDOG@dog:1"}},
    {"repeatable: granted at every hop at or above the goal",
     {{"CAT3", SCORE, ONCE, 3, "CAT", /*canReset=*/true}},
     {"run cat 5", "run cat 3"},
     {"CAT3@cat:3", "CAT3@cat:4", "CAT3@cat:5", "CAT3@cat:3"}},
    {"repeatable few times: counts again from 0 after each grant",
     {{"CAT2", SCORE, FEW, 2, "CAT", true}},
     {"run cat 5"},
     {"CAT2@cat:2", "CAT2@cat:4"},
     {{"CAT2", 1}}},
    {"two met at once: the first in list order; the second is not even counted",
     {{"CAT2", SCORE, ONCE, 2, "CAT"}, {"CATFEW3", SCORE, FEW, 3, "CAT"}},
     {"run cat 4"},
     {"CAT2@cat:2", "CATFEW3@cat:4"}},
    {"a menu unlock counts the boxes before the first met one, of any character",
     {{"CATFEW", SCORE, FEW, 10, "CAT"}, {"UDOG", UNLOCK, ONCE, 0, "DOG"}, {"DOGFEW", SCORE, FEW, 10, "DOG"}},
     {"unlock dog"},
     {"UDOG@unlock dog"},
     {{"CATFEW", 1}, {"DOGFEW", 0}}},
    {"state: counted on every check, met only for its character",
     {{"SDOG3", STATE, FEW, 3, "DOG"}},
     {"unlock cat", "unlock cat", "unlock dog"},
     {"SDOG3@unlock dog"}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Records each opened box together with the step that was running. The handlers it and its tests
// attach are global, so TearDown detaches them all before the base class takes the world down.
class BoxWorld : public profiletest::ProfileWorld {
protected:
    void TearDown() override {
        GlobalManager::OnMisteryBoxOpened.Clear();
        GlobalManager::OnUpdateData.Clear();
        // An empty reporter replaces the one a test installed, which may hold references to that
        // test's locals.
        hopper::SetAchievementReporter({});
        ProfileWorld::TearDown();
    }

    // Starts a profile over the given boxes with cat at index 0 and dog at index 1. Call it again
    // after each Restart, since the earlier manager is gone with its world.
    GlobalManager& Open(const std::vector<std::shared_ptr<MisteryBox>>& boxes) {
        GlobalManager& p = MakeProfile(boxes, {cat_, dog_});
        // The event is static and survives a restart. Without this clear, a second Open would
        // leave two handlers and each grant would be recorded twice.
        GlobalManager::OnMisteryBoxOpened.Clear();
        GlobalManager::OnMisteryBoxOpened.Add(
            [this](const MisteryBox& b) { grants_.push_back(b.IdMisteryBox + "@" + context_); });
        return p;
    }

    // Templates are made once per test object and outlive restarts, because Restart does not clear
    // them.
    engine::Prefab cat_ = MakeCharacter("cat");
    engine::Prefab dog_ = MakeCharacter("Dog");  // authored case: the check upper-cases it
    std::vector<std::string> grants_;
    // Has to be set before each check, as the handler reads it at the moment a box opens.
    std::string context_;
};

class MysteryBoxes : public BoxWorld, public ::testing::WithParamInterface<Case> {};

// Plays the steps of one case and compares the whole list of grants, so a grant at the wrong hop,
// in the wrong order or made twice fails the case.
TEST_P(MysteryBoxes, GrantAtTheRightCheck) {
    const Case& c = GetParam();
    std::vector<std::shared_ptr<MisteryBox>> boxes;
    for (const auto& s : c.boxes) boxes.push_back(Box(s));
    // A pointer and not a reference, because a restart has to point it at the new manager.
    GlobalManager* p = &Open(boxes);
    for (const std::string& step : c.steps) {
        std::istringstream in(step);
        std::string verb, who;
        // Stays 0 for steps without a number, such as "restart" and "unlock dog".
        int hops = 0;
        in >> verb >> who >> hops;
        if (verb == "restart") {
            Restart();
            p = &Open(boxes);
        } else if (verb == "run") {
            // The index follows the order in which Open lists the characters.
            p->currentCharacterIndex = who == "cat" ? 0 : 1;
            // One check per hop with a rising score, so "run cat 3" checks scores 1, 2 and 3.
            for (int score = 1; score <= hops; ++score) {
                context_ = who + ":" + std::to_string(score);
                // The last argument tells the two kinds of check apart: false for a hop, true for
                // a menu unlock.
                p->MisteryBoxCheckV2(score, hopper::UpperName(who), false);
            }
        } else {
            // Stops a misspelt verb in the table from being played as an unlock.
            ASSERT_EQ(verb, "unlock");
            context_ = "unlock " + who;
            // In the menu there is no run, so the score is 0. A box with goal 0 can be met this
            // way, one with goal 1 is not.
            p->MisteryBoxCheckV2(0, hopper::UpperName(who), true);
        }
    }
    EXPECT_EQ(grants_, c.grants);
    // p is the manager of the last start, so after a restart this reads progress that went through
    // the store.
    for (const auto& [id, progress] : c.storedProgress) EXPECT_EQ(p->CurrentGoal(id), progress) << id;
}

// GoogleTest allows only letters, digits and underscores in these names, so spaces, colons and
// commas become underscores. The cast is needed because isalnum is undefined for negative values.
INSTANTIATE_TEST_SUITE_P(Table, MysteryBoxes, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n;
    for (char ch : std::string(info.param.name)) n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
});

class MysteryBoxGrant : public BoxWorld {};

TEST_F(MysteryBoxGrant, RewardNoneStillAnnouncesReportsAndRaisesTheData) {
    GlobalManager& p = Open({Box({"NONE1", SCORE, ONCE, 1, "CAT", false, MisteryBoxRewardType::NONE, 40})});
    // Done before the listener is added, so the 6 coins appear in the payloads but their own
    // announcement does not.
    p.AddCoin(6);
    std::vector<std::array<int, 3>> data;
    GlobalManager::OnUpdateData.Add([&](const std::array<int, 3>& d) { data.push_back(d); });
    std::vector<std::string> reported;
    hopper::SetAchievementReporter([&](const std::string& name) { reported.push_back(name); });

    std::vector<nlohmann::json> events;
    // Other event types pass through the same sink and are ignored.
    engine::EventLog::SetSink([&](const std::string& type, nlohmann::json f) {
        if (type == "box") events.push_back(f);
    });

    p.MisteryBoxCheckV2(1, "CAT", false);
    engine::EventLog::SetSink(nullptr);
    EXPECT_EQ(grants_.size(), 1u);
    EXPECT_EQ(reported, std::vector<std::string>{"achievement_NONE1"});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["achievement"], "achievement_NONE1");
    EXPECT_EQ(events[0]["id"], "NONE1");
    // The box carries 40 coins, but its reward type is NONE, so nothing is paid and the event says
    // 0.
    EXPECT_EQ(events[0]["coins"], 0);
    // The grant's coin change of 0, then the score: both announced.
    std::vector<std::array<int, 3>> expected = {{6, 0, 0}, {6, 1, 1}};
    // The first payload still has score 0 and best 0: the grant is announced before the score of 1
    // is stored.
    EXPECT_EQ(data, expected);
    EXPECT_EQ(p.Coins(), 6);
}

TEST_F(MysteryBoxGrant, CoinAndCharacterPaysAndUnlocksAndMarksTheBoxForGood) {
    // This character is not in the list Open gives the profile, and the box spells it with a
    // capital M. The unlock has to work all the same.
    engine::Prefab mammoth = MakeCharacter("mammoth", hopper::UnlockType::MYSTERYBOX, 1000);
    auto box =
        Box({"CAT1", SCORE, ONCE, 1, "CAT", false, MisteryBoxRewardType::COIN_AND_CHARACTER, 25, "Mammoth"});
    GlobalManager& p = Open({box});
    ASSERT_FALSE(mammoth->GetComponent<hopper::Character>()->IsUnlocked());
    p.MisteryBoxCheckV2(1, "CAT", false);
    // Exactly the 25 coins of the reward: the character's price of 1000 is not taken.
    EXPECT_EQ(p.Coins(), 25);
    EXPECT_TRUE(mammoth->GetComponent<hopper::Character>()->IsUnlocked());
    std::string marker = Const::KEY_MISTERY_BOX("CAT1");
    // The stored value is the marker name itself, not a flag.
    EXPECT_EQ(hopper::Crypto::GetString(marker), marker);
    // In the running app the box stays in the list and is only flagged as taken.
    ASSERT_EQ(p.misteryBoxFounds.size(), 1u);
    EXPECT_TRUE(p.misteryBoxFounds[0]->isTaken);

    Restart();
    // A new start leaves the box out, so the list is empty although the same box was passed in.
    EXPECT_TRUE(Open({box}).misteryBoxFounds.empty());  // left out from the next start on
}

}  // namespace

#pragma once
// Mystery boxes: goals tied to one character (hop far enough in one run with it, hop often enough
// with it over many runs, or unlock it) that pay coins and/or unlock a character when met. The
// definitions are authored data (assets/data/mystery_boxes.json); the profile keeps one progress
// record for each box not yet granted for good and checks them after every hop.
//
// Missions are a second kind of goal record that is data only: nothing evaluates them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/result.h"

namespace hopper {

struct BoardPreset;  // world/board_preset.h

enum class MisteryBoxType { SCORE = 0, UNLOCK = 1, STATE = 2 };
enum class MisteryBoxGoalType { ONCE_PLAYED = 0, FEW_TIMES = 1 };
enum class MisteryBoxRewardType { NONE = 0, COIN_ONLY = 1, CHARACTER_ONLY = 2, COIN_AND_CHARACTER = 3 };

struct MisteryBox {
    std::string IdMisteryBox;    // part of the box's stored names
    std::string descMisteryBox;  // shown when the box is announced
    MisteryBoxType misteryBoxType = MisteryBoxType::SCORE;
    MisteryBoxGoalType misteryBoxGoalType = MisteryBoxGoalType::ONCE_PLAYED;
    int maxGoal = 0;
    std::string valueState;  // upper-case name of the character the box belongs to
    MisteryBoxRewardType misteryBoxRewardType = MisteryBoxRewardType::NONE;
    std::string rewardInfo;  // reward text shown when the box is announced
    int rewardCoin = 0;
    std::string rewardCharacter;  // name of the character unlocked
    bool canReset = false;        // can be granted again after each grant
    std::string achievementId;    // achievement reported on grant

    // `size` letters A-Z, each drawn uniformly from the engine's random source; lower case on request.
    static std::string RandomString(int size, bool lowerCase);
};

// Progress towards one box, owned by the profile.
struct MysteryData {
    bool isTaken = false;  // granted for good since the app started
    std::shared_ptr<MisteryBox> mysteryBox;
    int currentGoal = 0;

    // Stores `value` as the box's saved progress; currentGoal is left as it is.
    void progressGoal(int value) const;
};

enum class MissionType { SCORE = 0, COIN = 1, UNLOCK = 2, COUNTING = 3, STATEMENT = 4 };
enum class GoalType { ONCE_PLAYED = 0, FEW_TIMES = 1 };
enum class RewardType { NONE = 0, COIN = 1, CHARACTER = 2 };

struct Mission {
    bool isTutorial = false;
    bool hide = false;
    std::string desc;
    MissionType missionType = MissionType::SCORE;
    GoalType goalType = GoalType::ONCE_PLAYED;
    int maxGoal = 0;
    std::string value;
    RewardType rewardType = RewardType::NONE;
    std::string reward;
    std::shared_ptr<const BoardPreset> boardPreset;
    bool completed = false;
};

struct MissionList {
    std::vector<Mission> missionLists;

    void AddNew();           // appends a blank mission
    void Remove(int index);  // an index outside the list changes nothing
};

const char* MisteryBoxTypeName(MisteryBoxType type);
const char* MisteryBoxRewardTypeName(MisteryBoxRewardType type);

inline constexpr std::string_view kMysteryBoxesFile = "data/mystery_boxes.json";

// Validates the whole file; an error names the file and the field (boxes[7].maxGoal ...). A box
// without an IdMisteryBox gets RandomString(10, false), drawn anew at every load.
engine::Result<std::vector<std::shared_ptr<MisteryBox>>> ParseMysteryBoxes(std::string_view jsonText,
                                                                           const std::string& fileName);
// kMysteryBoxesFile from the asset directory.
engine::Result<std::vector<std::shared_ptr<MisteryBox>>> LoadMysteryBoxes();

}  // namespace hopper

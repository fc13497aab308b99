/*
 * Turns the authored JSON list of mystery boxes into checked objects and writes box progress to
 * the secure store. LoadMysteryBoxes reads the text and passes it to ParseMysteryBoxes, which
 * checks each box first field by field and then for rules that join several fields. The first
 * problem ends the parse with an error naming the file and, inside a box, its index, so callers
 * get either the complete list or none of it. The enumeration names returned here also appear in
 * error messages and achievement reports.
 */
#include "profile/mystery_box.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/asset_reader.h"
#include "engine/json_text.h"
#include "engine/log.h"
#include "engine/random.h"
#include "profile/character.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "profile/json_fields.h"

namespace hopper {

// Draws from the profile's random source once per letter; a size of 0 or less gives an empty text.
std::string MisteryBox::RandomString(int size, bool lowerCase) {
    std::string out;
    for (int i = 0; i < size; ++i)
        out += static_cast<char>((lowerCase ? 'a' : 'A') + engine::Random::Profile().Range(0, 26));
    return out;
}

// Writes the store only. The record's own currentGoal is left to the caller, which must keep the
// two in step. A record without a box stores nothing, as there is no identifier to name the entry.
void MysteryData::progressGoal(int value) const {
    if (mysteryBox) Crypto::SetInt(Helper::Const::KEY_MISTERY_BOX_GOAL(mysteryBox->IdMisteryBox), value);
}

void MissionList::AddNew() {
    missionLists.emplace_back();
}

// An index out of range is ignored. Later missions move down by one: after removing 1 from three
// missions, the one that was at 2 is at 1.
void MissionList::Remove(int index) {
    if (index < 0 || static_cast<size_t>(index) >= missionLists.size()) return;
    missionLists.erase(missionLists.begin() + index);
}

// Returns literals, so the pointer stays valid for the whole run. The "?" is reached only by a
// value outside the named members.
const char* MisteryBoxTypeName(MisteryBoxType type) {
    switch (type) {
        case MisteryBoxType::SCORE:
            return "SCORE";
        case MisteryBoxType::UNLOCK:
            return "UNLOCK";
        case MisteryBoxType::STATE:
            return "STATE";
    }
    return "?";
}

const char* MisteryBoxRewardTypeName(MisteryBoxRewardType type) {
    switch (type) {
        case MisteryBoxRewardType::NONE:
            return "NONE";
        case MisteryBoxRewardType::COIN_ONLY:
            return "COIN_ONLY";
        case MisteryBoxRewardType::CHARACTER_ONLY:
            return "CHARACTER_ONLY";
        case MisteryBoxRewardType::COIN_AND_CHARACTER:
            return "COIN_AND_CHARACTER";
    }
    return "?";
}

// The file name serves only the error messages. An empty list is valid and gives an empty result.
engine::Result<std::vector<std::shared_ptr<MisteryBox>>> ParseMysteryBoxes(std::string_view jsonText,
                                                                           const std::string& fileName) {
    using R = MisteryBoxRewardType;
    auto parsed = engine::ParseJsonText(jsonText);
    if (!parsed) return engine::Error{fileName + ": " + parsed.error()};
    // `doc` and the field readers below refer into `parsed`, so it has to outlive the loop.
    const nlohmann::json& doc = *parsed;
    if (!doc.is_object()) return engine::Error{fileName + ": must be a JSON object"};
    auto list = doc.find("boxes");
    if (list == doc.end() || !list->is_array()) return engine::Error{fileName + ": boxes must be a list"};

    static const std::vector<std::pair<const char*, MisteryBoxType>> kTypes = {
        {"SCORE", MisteryBoxType::SCORE},
        {"UNLOCK", MisteryBoxType::UNLOCK},
        {"STATE", MisteryBoxType::STATE}};
    static const std::vector<std::pair<const char*, MisteryBoxGoalType>> kGoals = {
        {"ONCE_PLAYED", MisteryBoxGoalType::ONCE_PLAYED}, {"FEW_TIMES", MisteryBoxGoalType::FEW_TIMES}};
    static const std::vector<std::pair<const char*, R>> kRewards = {
        {"NONE", R::NONE},
        {"COIN_ONLY", R::COIN_ONLY},
        {"CHARACTER_ONLY", R::CHARACTER_ONLY},
        {"COIN_AND_CHARACTER", R::COIN_AND_CHARACTER}};
    // Every field read below must also be listed here, otherwise OnlyKnown rejects files that use
    // it.
    static const std::set<std::string> kKnown = {"IdMisteryBox",         "descMisteryBox", "misteryBoxType",
                                                 "misteryBoxGoalType",   "maxGoal",        "valueState",
                                                 "misteryBoxRewardType", "rewardInfo",     "rewardCoin",
                                                 "rewardCharacter",      "canReset",       "achievementId"};

    std::vector<std::shared_ptr<MisteryBox>> out;
    std::set<std::string> ids;
    for (size_t i = 0; i < list->size(); ++i) {
        const nlohmann::json& item = (*list)[i];
        std::string where = fileName + ": boxes[" + std::to_string(i) + "]";
        if (!item.is_object()) return engine::Error{where + " must be an object"};
        data::JsonFields f(item, where);
        auto box = std::make_shared<MisteryBox>();
        // The && chain stops at the first field that fails, so errors are reported in this order.
        // A missing optional field counts as success and keeps the box's default. OnlyKnown comes
        // last, so a misspelt required field is reported as missing before its wrong name is
        // noticed.
        f.Text("IdMisteryBox", box->IdMisteryBox, false) &&
            f.Text("descMisteryBox", box->descMisteryBox, false) &&
            f.Enum("misteryBoxType", box->misteryBoxType, kTypes, true) &&
            f.Enum("misteryBoxGoalType", box->misteryBoxGoalType, kGoals, false) &&
            f.Int("maxGoal", box->maxGoal, true, 0, 1000000, "hops") &&
            f.Text("valueState", box->valueState, true) &&
            f.Enum("misteryBoxRewardType", box->misteryBoxRewardType, kRewards, true) &&
            f.Text("rewardInfo", box->rewardInfo, false) &&
            f.Int("rewardCoin", box->rewardCoin, false, 0, 1000000, "coins") &&
            f.Text("rewardCharacter", box->rewardCharacter, false) &&
            f.Bool("canReset", box->canReset, false) && f.Text("achievementId", box->achievementId, true) &&
            f.OnlyKnown(kKnown);
        // Also computed after a failed chain, when the box may be half filled; the f.ok() tests
        // below keep such a box from being judged.
        const R reward = box->misteryBoxRewardType;
        const bool paysCoins = reward == R::COIN_ONLY || reward == R::COIN_AND_CHARACTER;
        const bool paysCharacter = reward == R::CHARACTER_ONLY || reward == R::COIN_AND_CHARACTER;
        // The comparison with a character's name is exact, so a lower-case state could never be met.
        if (f.ok() && (box->valueState.empty() || box->valueState != UpperName(box->valueState)))
            f.Fail("valueState", "must be a character's name in upper case");
        // The range check above lets 0 through because a box may pay no coins. A COIN_ONLY box
        // with rewardCoin 0 therefore passes the chain and is refused here.
        if (f.ok() && paysCoins && box->rewardCoin <= 0)
            f.Fail("rewardCoin", std::string("must be above 0 for ") + MisteryBoxRewardTypeName(reward));
        if (f.ok() && box->rewardCoin < 0) f.Fail("rewardCoin", "must not be negative");
        // Asks only that a name is given, not that a character of that name exists.
        if (f.ok() && paysCharacter && box->rewardCharacter.empty())
            f.Fail("rewardCharacter",
                   std::string("must name a character for ") + MisteryBoxRewardTypeName(reward));
        if (f.ok() && box->achievementId.empty()) f.Fail("achievementId", "must not be empty");
        // The progress and granted entries are both named after the identifier, so two boxes
        // sharing one would share their progress. If boxes[0] and boxes[2] both use "A", the
        // second insert fails and boxes[2] is reported. Empty identifiers are skipped, so several
        // boxes may leave theirs out.
        if (f.ok() && !box->IdMisteryBox.empty() && !ids.insert(box->IdMisteryBox).second)
            f.Fail("IdMisteryBox", engine::Quoted(box->IdMisteryBox) + " is already used");
        // One bad box gives up the whole list, including the boxes already read.
        if (!f.ok()) return engine::Error{f.error()};
        // Drawn only after all checks have passed, so a rejected box uses up no random letters.
        if (box->IdMisteryBox.empty()) {
            // Its progress cannot be found again at the next start: say so, the box still works.
            box->IdMisteryBox = MisteryBox::RandomString(10, false);
            engine::Debug::Log(where + " has no IdMisteryBox; drew " + engine::Quoted(box->IdMisteryBox) +
                               " for this run");
        }
        out.push_back(std::move(box));
    }
    return out;
}

// A read error is passed on unchanged. For parse errors the path of the file is handed over, so
// that they name it too.
engine::Result<std::vector<std::shared_ptr<MisteryBox>>> LoadMysteryBoxes() {
    auto text = engine::Assets::ReadText(kMysteryBoxesFile);
    if (!text.ok()) return engine::Error{text.error()};  // names the file
    return ParseMysteryBoxes(*text, engine::Assets::PathOf(kMysteryBoxesFile));
}

}  // namespace hopper

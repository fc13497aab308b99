#pragma once
// The player's profile: coins, last and best score, the selected character, the free-spin flags and
// the mystery-box progress. Values live in the secure store, never in memory; screens hear of every
// change through OnUpdateData. Created by the first scene and kept across scene loads.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/instance.h"

namespace hopper {

struct BoardPreset;  // world/board_preset.h
struct MisteryBox;   // profile/mystery_box.h
struct MysteryData;

class GlobalManager : public engine::Behaviour<GlobalManager> {
public:
    static engine::InstanceRef<GlobalManager> Instance;
    // [0] coins, [1] score, [2] best score, read back from the store when raised.
    static engine::ContextEvent<const std::array<int, 3>&> OnUpdateData;
    static engine::ContextEvent<const MisteryBox&> OnMisteryBoxOpened;
    static engine::ContextEvent<> OnCoinsSpent;  // UseCoin took them (the sounds play the unlock)

    bool isFreeSpinTaken = false;
    bool isSpinFree = false;
    bool isDebug = false;
    bool maxCoinDebug = false;
    bool firstLoadingSplash = true;
    engine::Prefab prefabEagle = nullptr;
    std::shared_ptr<const BoardPreset> boardPreset;
    std::vector<std::shared_ptr<MisteryBox>> misteryBoxes;
    std::vector<std::shared_ptr<MysteryData>> misteryBoxFounds;
    std::vector<engine::Prefab> characters;
    int currentCharacterIndex = 0;

    int Coins() const;
    int Score() const;
    int BestScore() const;
    engine::Prefab currentCharacterSelected() const;

    void AddCoin(int amount);
    // False (and nothing spent) when the new balance could not be stored.
    bool UseCoin(int amount);
    void AddScore(int amount);
    void OnLoadData();
    int CurrentGoal(const std::string& id) const;
    void FetchMysteryBox();
    void MisteryBoxCheckV2(int score, const std::string& compareValue, bool fetchAll);

    void Awake() override;

private:
    // Reads coins, score and best score only when someone listens.
    static void RaiseOnUpdateData();
};

}  // namespace hopper

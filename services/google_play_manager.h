#pragma once
// Sign-in to the game services, the high score of every finished run, achievements for granted
// mystery boxes, and the two platform screens. Every operation that needs a signed-in player starts
// a sign-in instead when there is none. Created by the first scene, kept across loads.
#include <map>
#include <string>
#include <vector>

#include "engine/game_object.h"
#include "engine/instance.h"

namespace hopper {

// The achievement key names (each constant's value is its own name) and the leaderboard's.
struct AppleIds {
#define HOPPER_ACHIEVEMENT_KEY(name) static constexpr const char* name = #name;
#include "services/achievement_keys.inc"
#undef HOPPER_ACHIEVEMENT_KEY
    static constexpr const char* leaderboard_high_scores = "leaderboard_high_scores";
    // Every constant's name and value, in declaration order (the leaderboard last).
    static const std::vector<std::pair<std::string, std::string>>& All();
};

struct AchievementID {
    std::string Key;
    std::string Value;
    const std::string& ToString() const { return Key; }
};

struct Achievement {
    // The choices offered for achievementID: one per achievement key, sorted by Key.
    static engine::ContextValue<std::vector<AchievementID>> achivements;

    std::string Name;  // as mystery boxes name it in their achievementId
    AchievementID achievementID;

    Achievement();
    Achievement(std::string name, AchievementID id);
};

class GooglePlayManager : public engine::Behaviour<GooglePlayManager> {
public:
    static engine::InstanceRef<GooglePlayManager> Instance;

    bool Authenticated = false;
    std::vector<Achievement> achievements;

    void Authenticate();
    void ReportScore(long long _score, const std::string& _leaderboard_id);
    void UnlockAchievement(const std::string& _achievement_id);
    void ShowLeaderboard(const std::string& _leaderboard_id);
    void ShowAchievement();
    void Logout() {}
    void RateUs() {}

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

// The achievement table: key name -> platform identifier, 58 entries in table order.
const std::vector<std::pair<std::string, std::string>>& AchievementTable();

}  // namespace hopper

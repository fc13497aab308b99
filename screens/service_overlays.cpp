#include "screens/service_overlays.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/world.h"
#include "services/local_ad_service.h"
#include "services/local_game_services.h"

namespace hopper {

engine::Ref<ServiceOverlays> ServiceOverlays::Instance;

namespace {

constexpr int kNoScreen = 0, kBoard = 1, kAchievements = 2;

std::string Words(const std::string& snake) {
    std::string out;
    bool start = true;
    for (char c : snake) {
        if (c == '_') {
            out += ' ';
            start = true;
            continue;
        }
        out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        start = false;
    }
    return out;
}

engine::ui::Text* Child(engine::GameObject& row, const char* name) {
    engine::Transform* t = row.transform().Find(name);
    return t ? t->gameObject().GetComponent<engine::ui::Text>() : nullptr;
}

}  // namespace

std::string ServiceOverlays::AchievementTitle(const std::string& key) {
    const std::string prefix = "achievement_";
    std::string rest = key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key;
    if (rest.rfind("unlock_", 0) == 0) return "Unlock the " + Words(rest.substr(7));
    const std::string suffix = "_meters";
    if (rest.size() > suffix.size() &&
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
        rest.resize(rest.size() - suffix.size());
        size_t cut = rest.rfind('_');
        if (cut != std::string::npos)
            return Words(rest.substr(0, cut)) + ": hop " + rest.substr(cut + 1) + " in a run";
    }
    return Words(rest);
}

void ServiceOverlays::Awake() {
    if (Instance) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    Instance = ref<ServiceOverlays>();
    engine::DontDestroyOnLoad(gameObject());
    if (engine::GameObject* art = adArt.get())
        if (auto* rt = art->GetComponent<engine::ui::RectTransform>()) artRest_ = rt->anchoredPosition.y;
    screens::SetShown(panelAd, false);
    screens::SetShown(panelLeaderboard, false);
    screens::SetShown(panelAchievements, false);
}

void ServiceOverlays::Start() {
    buttons_.Add(btnSkipAd, [] {
        screens::ClickSound();
        if (auto* ads = LocalAdService::Installed()) ads->Skip();
    });
    buttons_.Add(btnCloseAd, [] {
        screens::ClickSound();
        if (auto* ads = LocalAdService::Installed()) ads->Close();
    });
    auto close = [] {
        screens::ClickSound();
        if (auto* gs = LocalGameServices::Installed()) gs->CloseScreen();
    };
    buttons_.Add(btnCloseLeaderboard, close);
    buttons_.Add(btnCloseAchievements, close);
    buttons_.Add(btnAchievementsPrev, [this] {
        screens::ClickSound();
        achievementPage = std::max(0, achievementPage - 1);
        FillAchievements();
    });
    buttons_.Add(btnAchievementsNext, [this] {
        screens::ClickSound();
        ++achievementPage;
        FillAchievements();
    });
}

void ServiceOverlays::OnDestroy() {
    buttons_.RemoveAll();
    if (Instance.get() == this) Instance.reset();
}

void ServiceOverlays::Update() {
    LocalAdService* ads = LocalAdService::Installed();
    const bool video = ads && ads->overlay().showing;
    screens::SetShown(panelAd, video);
    if (video) {
        const LocalAdService::Overlay& o = ads->overlay();
        const bool rewarded = o.kind == LocalAdService::Kind::Rewarded;
        screens::SetText(textAdKind, rewarded ? "REWARD VIDEO" : "AD");
        screens::SetText(textAdTimer, std::to_string(static_cast<int>(std::ceil(o.secondsLeft))));
        screens::SetText(textAdHint,
                         rewarded ? "Watch to the end for your reward" : "Thanks for playing Hopper!");
        screens::SetShown(btnSkipAd, !rewarded && o.skipAllowed);
        screens::SetShown(btnCloseAd, rewarded);
        // The stage's little hopper bobs along while the video plays.
        artClock_ += engine::Time::unscaledDeltaTime();
        if (engine::GameObject* art = adArt.get())
            if (auto* rt = art->GetComponent<engine::ui::RectTransform>())
                rt->anchoredPosition.y = artRest_ + std::abs(std::sin(artClock_ * 5.0f)) * 90.0f;
    }

    LocalGameServices* gs = LocalGameServices::Installed();
    int screen = kNoScreen;
    if (gs && gs->screen() == LocalGameServices::Screen::Leaderboard) screen = kBoard;
    if (gs && gs->screen() == LocalGameServices::Screen::Achievements) screen = kAchievements;
    if (screen != shownScreen_) {
        shownScreen_ = screen;
        achievementPage = 0;
        if (screen == kBoard) FillLeaderboard();
        if (screen == kAchievements) FillAchievements();
    }
    if (screen == kBoard && gs->boardVersion() != shownBoard_) FillLeaderboard();
    screens::SetShown(panelLeaderboard, screen == kBoard);
    screens::SetShown(panelAchievements, screen == kAchievements);
}

void ServiceOverlays::FillLeaderboard() {
    LocalGameServices* gs = LocalGameServices::Installed();
    std::vector<LocalGameServices::ScoreRow> rows =
        gs ? gs->Leaderboard() : std::vector<LocalGameServices::ScoreRow>{};
    shownBoard_ = gs ? gs->boardVersion() : -1;
    for (size_t i = 0; i < leaderboardRows.size(); ++i) {
        engine::GameObject* row = leaderboardRows[i].get();
        if (!row) continue;
        row->SetActive(i < rows.size());
        if (i >= rows.size()) continue;
        if (auto* t = Child(*row, "rank")) t->text = std::to_string(rows[i].rank);
        if (auto* t = Child(*row, "player")) t->text = rows[i].player;
        if (auto* t = Child(*row, "score")) t->text = std::to_string(rows[i].score);
    }
    screens::SetShown(textLeaderboardEmpty, rows.empty());
}

void ServiceOverlays::FillAchievements() {
    LocalGameServices* gs = LocalGameServices::Installed();
    std::vector<LocalGameServices::AchievementRow> all =
        gs ? gs->Achievements() : std::vector<LocalGameServices::AchievementRow>{};
    const int perPage = std::max<int>(1, static_cast<int>(achievementRows.size()));
    const int pages = std::max(1, (static_cast<int>(all.size()) + perPage - 1) / perPage);
    achievementPage = std::clamp(achievementPage, 0, pages - 1);
    for (int i = 0; i < static_cast<int>(achievementRows.size()); ++i) {
        engine::GameObject* row = achievementRows[static_cast<size_t>(i)].get();
        if (!row) continue;
        const int at = achievementPage * perPage + i;
        row->SetActive(at < static_cast<int>(all.size()));
        if (at >= static_cast<int>(all.size())) continue;
        const auto& a = all[static_cast<size_t>(at)];
        if (auto* t = Child(*row, "title")) t->text = AchievementTitle(a.key);
        if (engine::Transform* icon = row->transform().Find("icon"))
            if (auto* img = icon->gameObject().GetComponent<engine::ui::Image>())
                img->sprite = a.unlocked ? spriteUnlocked : spriteLocked;
    }
    int unlocked =
        static_cast<int>(std::count_if(all.begin(), all.end(), [](const auto& a) { return a.unlocked; }));
    screens::SetText(textAchievementsPage,
                     std::to_string(achievementPage + 1) + " / " + std::to_string(pages));
    screens::SetText(textAchievementsCount,
                     std::to_string(unlocked) + " of " + std::to_string(all.size()) + " done");
    if (auto* b = btnAchievementsPrev.get()) b->interactable = achievementPage > 0;
    if (auto* b = btnAchievementsNext.get()) b->interactable = achievementPage < pages - 1;
}

}  // namespace hopper

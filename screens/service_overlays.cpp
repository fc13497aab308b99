/*
 * Mirrors the ad service and the game services onto panels: once a frame Update reads which video
 * or screen is up, shows the matching panel and refills its rows when the screen, the board
 * version or the day changes. Button taps mostly go the other way, telling a service to skip,
 * close or fetch, and the panels follow at a later Update. A tapped leaderboard row either plays a
 * run kept on the device at once or starts a lookup, which Update polls until it ends in a replay
 * or a note.
 */
#include "screens/service_overlays.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <utility>

#include "engine/clock.h"
#include "engine/world.h"
#include "flow/watching.h"
#include "replay/replay.h"
#include "services/local_ad_service.h"
#include "services/local_game_services.h"

namespace hopper {

engine::InstanceRef<ServiceOverlays> ServiceOverlays::Instance;

namespace {

// kNoScreen equals the initial shownScreen_, so the first screen opened counts as a change and
// gets filled.
constexpr int kNoScreen = 0, kBoard = 1, kAchievements = 2;

// Turns underscores into spaces and raises the first letter of every word: "baby_duck" becomes
// "Baby Duck". Digits pass through unchanged.
std::string Words(const std::string& snake) {
    std::string out;
    bool start = true;
    for (char c : snake) {
        if (c == '_') {
            out += ' ';
            start = true;
            continue;
        }
        // The cast matters: toupper is undefined for a negative char, which bytes above 127 can
        // be.
        out += start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        start = false;
    }
    return out;
}

// Null when the child is missing or carries no Text, so callers test the result and a row without
// that label is simply left unfilled.
engine::ui::Text* Child(engine::GameObject& row, const char* name) {
    engine::Transform* t = row.transform().Find(name);
    return t ? t->gameObject().GetComponent<engine::ui::Text>() : nullptr;
}

}  // namespace

std::string ServiceOverlays::AchievementTitle(const std::string& key) {
    const std::string prefix = "achievement_";
    // rfind from position 0 is a starts-with test; a key without the prefix is used whole.
    std::string rest = key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key;
    // Tested before the distance form, so an unlock key that happens to end in "_meters" still
    // reads as an unlock. 7 is the length of "unlock_".
    if (rest.rfind("unlock_", 0) == 0) return "Unlock the " + Words(rest.substr(7));
    const std::string suffix = "_meters";
    if (rest.size() > suffix.size() &&
        rest.compare(rest.size() - suffix.size(), suffix.size(), suffix) == 0) {
        rest.resize(rest.size() - suffix.size());
        // The last underscore splits name from distance, so names of several words survive:
        // "baby_duck_500" gives "Baby Duck: hop 500 in a run". With no underscore left, the bare
        // remainder goes through Words below.
        size_t cut = rest.rfind('_');
        if (cut != std::string::npos)
            return Words(rest.substr(0, cut)) + ": hop " + rest.substr(cut + 1) + " in a run";
    }
    return Words(rest);
}

void ServiceOverlays::Awake() {
    // A second copy destroys itself and must return at once, before it can take over Instance or
    // touch its panels.
    if (Instance) {
        engine::DestroyImmediate(gameObject());
        return;
    }
    Instance = ref<ServiceOverlays>();
    engine::DontDestroyOnLoad(gameObject());
    // The resting height is read before Update starts moving the art; the bob is added to this
    // value and not to the current position, so it cannot drift.
    if (engine::GameObject* art = adArt.get())
        if (auto* rt = art->GetComponent<engine::ui::RectTransform>()) artRest_ = rt->anchoredPosition.y;
    screens::SetShown(panelAd, false);
    screens::SetShown(panelLeaderboard, false);
    screens::SetShown(panelAchievements, false);
    screens::SetShown(panelNotice, false);
}

void ServiceOverlays::ShowNotice(const std::string& text) {
    screens::SetText(textNotice, text);
    screens::SetShown(panelNotice, true);
}

void ServiceOverlays::Start() {
    // Skip and close buttons change the service's state and leave the panels alone; Update hides
    // them once the service says the video or screen is gone.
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
    // No service stands behind the notice, so this handler hides the panel itself.
    buttons_.Add(btnCloseNotice, [this] {
        screens::ClickSound();
        screens::SetShown(panelNotice, false);
    });
    buttons_.Add(btnTabToday, [this] {
        screens::ClickSound();
        ShowTab(true, true);
    });
    buttons_.Add(btnTabAllTime, [this] {
        screens::ClickSound();
        ShowTab(false, true);
    });
    // The handler captures the row's index, not its data: WatchRow looks up whatever run that row
    // shows at the time of the tap.
    for (size_t i = 0; i < leaderboardRows.size(); ++i)
        if (engine::GameObject* row = leaderboardRows[i].get())
            if (auto* b = row->GetComponent<engine::ui::Button>())
                buttons_.Add(b->ref<engine::ui::Button>(), [this, i] { WatchRow(i); });
    buttons_.Add(btnCloseAchievements, close);
    buttons_.Add(btnAchievementsPrev, [this] {
        screens::ClickSound();
        achievementPage = std::max(0, achievementPage - 1);
        FillAchievements();
    });
    buttons_.Add(btnAchievementsNext, [this] {
        screens::ClickSound();
        // May run past the last page; FillAchievements clamps it.
        ++achievementPage;
        FillAchievements();
    });
}

void ServiceOverlays::OnDestroy() {
    // Several handlers capture this, so they must be off the buttons before the object goes.
    buttons_.RemoveAll();
    // A duplicate removed in Awake comes through here too; the check keeps it from clearing the
    // surviving copy's Instance.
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
        // Rounded up, so 4.2 seconds left shows 5 and 0 appears only when the time is used up.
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
    // Runs once per change of screen. Clearing fetching_ drops a pending lookup, so an answer that
    // arrives after the leaderboard was closed does not start a replay. todayTab is kept, so the
    // board reopens on the tab last used.
    if (screen != shownScreen_) {
        shownScreen_ = screen;
        achievementPage = 0;
        fetching_ = 0;
        fetchNote_.clear();
        if (screen == kBoard) ShowTab(todayTab, true);
        if (screen == kAchievements) FillAchievements();
    }
    if (screen == kBoard) {
        // A new answer, or midnight (UTC) while the screen is open: today's tab is a new board.
        const bool turned = todayTab && replay::TodaysBoard() != shownDay_;
        // A changed version only refills the rows, since the new data is already with the service;
        // a turned day also asks for the new board. gs cannot be null here, because screen is
        // kBoard only when it exists.
        if (turned || gs->boardVersion() != shownBoard_) ShowTab(todayTab, turned);
        // Goes before the note is written, so a change in the lookup shows in the same frame.
        FollowFetch();
        screens::SetText(textLeaderboardNote, fetchNote_.empty() ? BoardNote() : fetchNote_);
    }
    screens::SetShown(panelLeaderboard, screen == kBoard);
    screens::SetShown(panelAchievements, screen == kAchievements);
}

std::string ServiceOverlays::ShownBoard() const {
    // Worked out anew at each call, so today's name changes at midnight while the tab stays open.
    return todayTab ? replay::TodaysBoard() : LocalGameServices::kAllTime;
}

void ServiceOverlays::ShowTab(bool today, bool ask) {
    todayTab = today;
    // Asked for again whenever the tab is opened or its day turns: the rows are as fresh as the server.
    if (LocalGameServices* gs = LocalGameServices::Installed(); gs && ask) gs->WantBoard(ShownBoard());
    FillLeaderboard();
}

void ServiceOverlays::FillLeaderboard() {
    LocalGameServices* gs = LocalGameServices::Installed();
    const std::string board = ShownBoard();
    // Remembering the board and its version is what stops Update from refilling on every frame. On
    // the all-time tab this holds that board's name, which does no harm as Update compares it only
    // on today's tab.
    shownDay_ = board;
    std::vector<LocalGameServices::ScoreRow> rows =
        gs ? gs->Leaderboard(board) : std::vector<LocalGameServices::ScoreRow>{};
    shownBoard_ = gs ? gs->boardVersion() : -1;
    // The player's own row is on screen even when it is below the rows there is room for.
    const size_t room = leaderboardRows.size();
    if (rows.size() > room && room > 0) {
        auto you = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.you; });
        const bool below = you != rows.end() && static_cast<size_t>(you - rows.begin()) >= room;
        // Copied before resize, which would leave the iterator dangling. With room for 10 and the
        // player 15th, the top nine stay and the tenth row becomes the player's, still showing its
        // own rank.
        const LocalGameServices::ScoreRow mine = below ? *you : LocalGameServices::ScoreRow{};
        rows.resize(room);
        if (below) rows.back() = mine;
    }
    // Keeps the trimmed list, so that a row's index on screen finds the same entry in WatchRow.
    rows_ = rows;
    for (size_t i = 0; i < leaderboardRows.size(); ++i) {
        engine::GameObject* row = leaderboardRows[i].get();
        if (!row) continue;
        row->SetActive(i < rows.size());
        if (i >= rows.size()) continue;
        const LocalGameServices::ScoreRow& r = rows[i];
        if (auto* t = Child(*row, "rank")) t->text = std::to_string(r.rank);
        if (auto* t = Child(*row, "player")) t->text = r.player;
        if (auto* t = Child(*row, "score")) t->text = std::to_string(r.score);
        // The same two cases WatchRow can play: a run id from the server or a run kept on this
        // device.
        if (engine::Transform* watch = row->transform().Find("watch"))
            watch->gameObject().SetActive(r.run > 0 || !r.kept.empty());
        if (auto* img = row->GetComponent<engine::ui::Image>())
            img->color = r.you ? rowColorYou : i % 2 ? rowColorAlt : rowColor;
    }
    for (auto [tab, on] : {std::pair{btnTabToday, todayTab}, std::pair{btnTabAllTime, !todayTab}})
        if (auto* b = tab.get())
            if (auto* img = b->GetComponent<engine::ui::Image>()) img->color = on ? tabOn : tabOff;
    screens::SetShown(textLeaderboardEmpty, rows.empty());
}

std::string ServiceOverlays::BoardNote() const {
    LocalGameServices* gs = LocalGameServices::Installed();
    std::string note;
    if (todayTab) {
        const long long minutes =
            std::chrono::duration_cast<std::chrono::minutes>(replay::UntilNextBoard(engine::Clock::UtcNow())).count();
        // Whole minutes, rounded down, with the minutes padded to two digits: 125 becomes "2h
        // 05m".
        note = "Everyone's board for today: " + std::to_string(minutes / 60) + "h " +
               (minutes % 60 < 10 ? "0" : "") + std::to_string(minutes % 60) + "m left";
    } else {
        note = "The best runs on any board";
    }
    if (!gs) return note;
    // With a server set, these replace the note above: the first when the ranks came from the
    // server but are no longer fresh, the second when the server has given none for this board.
    // Waiting runs are appended to whichever note stands.
    if (gs->HasRemote() && !gs->BoardIsFresh(ShownBoard()) && gs->RanksFromServer(ShownBoard()))
        note = "Offline: the board as last seen";
    else if (gs->HasRemote() && !gs->RanksFromServer(ShownBoard()))
        note = "Your runs on this device (the server has not answered)";
    if (const size_t waiting = gs->RunsWaiting())
        note += waiting == 1 ? " \u00b7 1 run waiting" : " \u00b7 " + std::to_string(waiting) + " runs waiting";
    return note;
}

void ServiceOverlays::WatchRow(size_t i) {
    screens::ClickSound();
    LocalGameServices* gs = LocalGameServices::Installed();
    // The rows may be fewer than the buttons, so the index is checked against the list.
    if (!gs || i >= rows_.size()) return;
    const LocalGameServices::ScoreRow& row = rows_[i];
    if (!row.kept.empty()) {
        // A run this device kept: it plays at once, offline or not.
        std::optional<std::string> text = gs->ReadKeptRun(row.kept);
        // A missing file is turned into a failed Result, so it and an unreadable replay share the
        // one failure branch below.
        auto parsed = text ? replay::ParseReplay(*text) : engine::Result<replay::Replay>(engine::Error{"gone"});
        if (!parsed.ok()) {
            fetchNote_ = "That run is no longer kept on this device";
            return;
        }
        gs->CloseScreen();
        Watching::Start({std::move(parsed).value(), row.player, 0, row.you});
        return;
    }
    if (row.run <= 0) {
        fetchNote_ = "No run to watch for this score";
        return;
    }
    fetching_ = row.run;
    fetchingWho_ = row.player;
    // The tap passes again; the polling in FollowFetch does not, so a repeated request comes from
    // the player and not from every frame.
    gs->LookUpRun(fetching_, /*again=*/true);
    FollowFetch();
}

// Called after a tap and then from Update while the leaderboard is up. Waiting returns with
// fetching_ still set, so polling goes on; the failures break out to clear it, which ends polling
// but leaves their note on screen.
void ServiceOverlays::FollowFetch() {
    LocalGameServices* gs = LocalGameServices::Installed();
    if (!fetching_ || !gs) return;
    using State = LocalGameServices::RunLookup::State;
    LocalGameServices::RunLookup got = gs->LookUpRun(fetching_);
    switch (got.state) {
        case State::Waiting:
            fetchNote_ = "Fetching " + fetchingWho_ + "'s run...";
            return;
        case State::Missing:
            fetchNote_ = "That run is gone from the server";
            break;
        case State::Unreachable:
            fetchNote_ = "The server cannot be reached: tap the row to try again";
            break;
        case State::Ready: {
            auto parsed = replay::ParseReplay(got.replay);
            if (!parsed.ok()) {
                fetchNote_ = "That run cannot be played by this game";
                break;
            }
            // The id is copied because fetching_ is cleared before the replay starts, and Watching
            // still needs it.
            const long long id = fetching_;
            fetching_ = 0;
            fetchNote_.clear();
            gs->CloseScreen();
            Watching::Start({std::move(parsed).value(), got.player, id, got.yours});
            return;
        }
    }
    fetching_ = 0;
}

void ServiceOverlays::FillAchievements() {
    LocalGameServices* gs = LocalGameServices::Installed();
    std::vector<LocalGameServices::AchievementRow> all =
        gs ? gs->Achievements() : std::vector<LocalGameServices::AchievementRow>{};
    // At least 1, so that an empty row list cannot cause a division by zero.
    const int perPage = std::max<int>(1, static_cast<int>(achievementRows.size()));
    // Rounds up: 23 achievements at 10 a page make (23 + 9) / 10 = 3 pages. An empty list still
    // counts as one page, which keeps the clamp's range valid.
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
    // Counted over the whole list, not just the page shown.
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

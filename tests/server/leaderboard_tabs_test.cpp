// The leaderboard screen of the real game against a real score server on loopback: today's tab and
// the all-time tab show the server's rows, the player's own row is marked (and shown when it is below
// the top rows), and a tap on a row plays the run behind it to its end, as its replay plays headless,
// leaving the player's progress as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>
#include <tuple>

#include "replay/simulation/game_setup.h"
#include "app/score_client.h"
#include "engine/device_id.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/watching.h"
#include "profile/crypto.h"
#include "profile/global_manager.h"
#include "replay/replay.h"
#include "screens/service_overlays.h"
#include "services/local_game_services.h"
#include "services/sharing.h"
#include "screens/text_box.h"
#include "tests/server/recorded_runs.h"
#include "tests/server/server_process.h"

namespace {

using nlohmann::json;

constexpr int kW = 540, kH = 960;

class Finger {
public:
    explicit Finger(engine::World& w) : world_(w) {}
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Step({}, {});
    }
    bool Tap(const std::string& name) {
        std::optional<glm::vec2> at = engine::ui::UISystem::Locate(world_, name);
        if (!at) return false;
        Step(at, {});
        Step({}, at);
        return true;
    }
    void TapSide(bool right) {
        const glm::vec2 at{right ? 3.0f * kW / 4.0f : kW / 4.0f, kH / 2.0f};
        Step(at, {});
        Step({}, at);
    }
    // Frames go by, with the server's answers arriving in real time, until `done` (or a bound).
    template <class F>
    bool Until(F done) {
        for (int i = 0; i < 1500 && !done(); ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

private:
    void Step(std::optional<glm::vec2> press, std::optional<glm::vec2> lift) {
        engine::InputFrame f;
        f.screenWidth = kW;
        f.screenHeight = kH;
        if (press) {
            f.touches.push_back({0, *press, engine::TouchPhase::Began});
            f.pointerDown = f.pointerHeld = true;
            f.pointerPosition = *press;
        } else if (lift) {
            f.pointerUp = true;
            f.pointerPosition = *lift;
        }
        engine::Input::SetFrame(f);
        world_.Frame(1.0 / 60.0);
    }
    engine::World& world_;
};

std::string Cell(engine::World& w, const std::string& row, const char* what) {
    engine::GameObject* r = w.Find(row);
    engine::Transform* t = r ? r->transform().Find(what) : nullptr;
    auto* text = t ? t->gameObject().GetComponent<engine::ui::Text>() : nullptr;
    return text ? text->text : "";
}

TEST(LeaderboardTabs, TheServersRowsOnBothTabsTheirRunsWatchedToTheEnd) {
    servertest::EmptyPostgres();
    testsupport::TempDir serverDir, dataDir;
    servertest::ServerProcess server(serverDir.str());
    ASSERT_TRUE(server.Start()) << server.log;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    const std::string today = hopper::replay::TodaysBoard();
    auto post = [&](const std::string& player, servertest::Replay run) {
        auto c = server.Client();
        auto r = c.Post("/v1/runs", json{{"player", player}, {"replay", servertest::Text(run)}}.dump(),
                        "application/json");
        EXPECT_TRUE(r && (r->status == 201 || r->status == 200)) << (r ? r->body : "no answer");
        return r ? json::parse(r->body) : json();
    };
    auto daily = [&](int taps, int every = 16) {
        servertest::Replay r =
            servertest::Record(*hopper::replay::DailySeed(today), servertest::Taps(taps, every, "RL"));
        r.board = today;
        return r;
    };
    // Nine players ahead of this one on today's board, and one on the board of every run.
    std::vector<std::tuple<long long, int, std::string, servertest::Replay, long long>> ahead;
    for (int i = 0; i < 9; ++i) {
        servertest::Replay run = daily(4 + i, 15 + i);  // nine runs apart
        json stored = post("p" + std::to_string(i), run);
        ahead.emplace_back(-run.score, i, "p" + std::to_string(i), run, stored.value("id", 0LL));
    }
    std::sort(ahead.begin(), ahead.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    const std::string leaderName = std::get<2>(ahead.front());
    const servertest::Replay best = std::get<3>(ahead.front());
    const long long leaderId = std::get<4>(ahead.front());
    ASSERT_GT(best.score, 1);
    post("bob", servertest::Record(91, servertest::Taps(5, 20, "LR")));

    // The game's world first: everything the set-up installs is its own.
    engine::World world;
    std::ostringstream err;
    ASSERT_TRUE(hopper::replay::SetUpGame(dataDir.str(), err)) << err.str();
    const servertest::Replay mine = daily(1);
    ASSERT_LE(mine.score, -std::get<0>(ahead.back())) << "this player's run is the last of them";
    ASSERT_TRUE(hopper::app::InstallScoreServerClient(url, dataDir.str()));
    engine::Random::InitState(3);
    hopper::replay::SetUpWorld(world);
    std::vector<std::string> hops;
    engine::EventLog::SetSink([&](const std::string& type, nlohmann::json fields) {
        if (type == "hop" || type == "die") hops.push_back(type + " " + fields.dump());
    });
    engine::InputFrame first;
    first.screenWidth = kW;
    first.screenHeight = kH;
    engine::Input::SetFrame(first);
    world.LoadSceneImmediate("InMenuV2");
    Finger finger(world);
    finger.Frames(200);  // past the splash
    // This player's run, under the name the game goes by on the server (it made one up).
    const std::string me = hopper::app::ServerPlayer();
    ASSERT_FALSE(me.empty());
    post(me, mine);
    // What a run of the player's own would change.
    auto progress = [&] {
        auto* profile = hopper::GlobalManager::Instance.get();
        auto* gs = hopper::LocalGameServices::Installed();
        std::vector<long long> p = {profile->Coins(), profile->Score(), profile->BestScore()};
        for (const auto& r : gs->LocalRows(hopper::LocalGameServices::kAllTime)) p.push_back(r.score);
        for (const auto& r : gs->LocalRows(today)) p.push_back(r.score);
        for (const auto& a : gs->Achievements()) p.push_back(a.unlocked);
        return p;
    };
    const std::vector<long long> before = progress();

    ASSERT_TRUE(finger.Tap("btnLeaderboard"));
    auto* overlay = hopper::ServiceOverlays::Instance.get();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(finger.Until([&] { return Cell(world, "row0", "player") == leaderName; })) << Cell(world, "row0", "player");
    EXPECT_TRUE(overlay->todayTab) << "it opens on today's board";
    EXPECT_EQ(Cell(world, "row0", "score"), std::to_string(best.score));
    // The player is tenth: below the rows there is room for, in the last row, marked (once the
    // answer from after this player's run is in: the menu asked for the board before it was sent).
    ASSERT_TRUE(finger.Until([&] { return Cell(world, "row7", "player") == "You"; })) << Cell(world, "row7", "player");
    EXPECT_EQ(Cell(world, "row7", "rank"), "10");
    ASSERT_NE(world.Find("row7"), nullptr);
    auto colour = [&](const char* row) { return world.Find(row)->GetComponent<engine::ui::Image>()->color; };
    EXPECT_EQ(colour("row7"), overlay->rowColorYou);
    EXPECT_NE(colour("row0"), overlay->rowColorYou);

    ASSERT_TRUE(finger.Tap("btnTabAllTime"));
    ASSERT_TRUE(finger.Until([&] { return Cell(world, "row0", "player") == "bob"; }));
    EXPECT_EQ(world.Find("row1"), nullptr) << "this player has no run on it";

    // Back to today's tab; the leader's run is watched to its end.
    ASSERT_TRUE(finger.Tap("btnTabToday"));
    ASSERT_TRUE(finger.Until([&] { return Cell(world, "row0", "player") == leaderName; }));
    ASSERT_TRUE(finger.Tap("row0"));
    ASSERT_TRUE(finger.Until([&] { return hopper::Watching::Current() && hopper::GameManager::Instance; }));
    EXPECT_EQ(hopper::Watching::Current()->serverId, leaderId);
    EXPECT_EQ(hopper::Watching::Current()->player, leaderName);
    hops.clear();
    ASSERT_TRUE(finger.Until([&] {
        auto* gm = hopper::GameManager::Instance.get();
        return gm && gm->recordComplete();
    }));
    const hopper::replay::Replay watched = hopper::GameManager::Instance->record();
    EXPECT_EQ(watched.score, best.score);
    EXPECT_EQ(watched.taps, best.taps) << "the watched run is its replay, touch for touch";
    EXPECT_EQ(watched.frames, best.frames);
    EXPECT_EQ(std::count_if(hops.begin(), hops.end(), [](const std::string& h) { return h.rfind("hop", 0) == 0; }),
              best.score);
    ASSERT_TRUE(finger.Until([&] { return engine::ui::UISystem::Locate(world, "btnWatchMenu").has_value(); }));
    finger.Frames(150);  // the card slides in
    ASSERT_TRUE(finger.Tap("btnWatchMenu"));
    finger.Frames(2);
    EXPECT_EQ(world.activeSceneName(), "InMenuV2");
    EXPECT_EQ(hopper::Watching::Current(), nullptr);
    EXPECT_EQ(progress(), before) << "the watched run's coins and scores are not the player's";
    EXPECT_FALSE(std::filesystem::exists(dataDir / "replays/last.json")) << "nor is its replay";

    engine::EventLog::SetSink(nullptr);
    world.ApplicationQuit();
    hopper::app::EndScoreServerClient();
    engine::World::SetCurrent(nullptr);
}

// The run just played is shared as a link that plays it: pressed before the server has it, the link
// comes once it has, naming the server's id of that very run.
TEST(ShareRun, TheLinkNamesTheRunTheServerTookAndPlaysIt) {
    servertest::EmptyPostgres();
    testsupport::TempDir serverDir, dataDir;
    servertest::ServerProcess server(serverDir.str());
    ASSERT_TRUE(server.Start()) << server.log;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port());
    engine::World world;
    std::ostringstream err;
    ASSERT_TRUE(hopper::replay::SetUpGame(dataDir.str(), err)) << err.str();
    ASSERT_TRUE(hopper::app::InstallScoreServerClient(url, dataDir.str()));
    std::vector<json> shared;
    hopper::Sharing::Install([&](long long id, auto done) { done(hopper::Sharing::Outcome::Copied, url + "/v1/runs/" + std::to_string(id)); });
    engine::Random::InitState(11);
    hopper::replay::SetUpWorld(world);
    engine::EventLog::SetSink([&](const std::string& type, nlohmann::json fields) {
        if (type == "share") shared.push_back(fields);
    });
    engine::InputFrame first;
    first.screenWidth = kW;
    first.screenHeight = kH;
    engine::Input::SetFrame(first);
    world.LoadSceneImmediate("InGame");
    Finger finger(world);
    finger.Frames(60);
    for (int i = 0; i < 3; ++i) {
        finger.TapSide(i % 2 == 0);
        finger.Frames(24);
    }
    ASSERT_TRUE(finger.Until([&] { return engine::ui::UISystem::Locate(world, "btnShare").has_value(); }));
    finger.Frames(150);  // the card slides in
    const hopper::replay::Replay played = hopper::GameManager::Instance->record();
    ASSERT_TRUE(finger.Tap("btnShare"));
    ASSERT_TRUE(finger.Until([&] { return !shared.empty(); }))
        << "shared once the server had the run: " << hopper::LocalGameServices::Installed()->LastSentId() << " "
        << hopper::LocalGameServices::Installed()->RunsWaiting() << " "
        << world.Find("btnShare")->GetComponentInChildren<hopper::TextBox>()->text();
    EXPECT_EQ(shared[0]["outcome"], "copied");
    auto target = hopper::app::ParseWatchTarget(shared[0]["link"].get<std::string>());
    ASSERT_TRUE(target.ok()) << shared[0].dump();
    EXPECT_EQ(target->server, url);
    auto c = server.Client();
    auto got = c.Get(("/v1/runs/" + std::to_string(target->id)).c_str());
    ASSERT_TRUE(got && got->status == 200);
    EXPECT_EQ(json::parse(got->body)["replay"], hopper::replay::WriteReplay(played)) << "the link plays this run";
    EXPECT_EQ(world.Find("btnShare")->GetComponentInChildren<hopper::TextBox>()->text(), "LINK COPIED!");

    engine::EventLog::SetSink(nullptr);
    hopper::Sharing::Install(nullptr);
    world.ApplicationQuit();
    hopper::app::EndScoreServerClient();
    engine::World::SetCurrent(nullptr);
}

}  // namespace

#include "app/score_client.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "engine/context.h"
#include "engine/device_id.h"
#include "engine/game_services.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "platform/score_server_client.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/fetch_game_services.h"
#else
#include "platform/http_game_services.h"
#endif
#include "profile/crypto.h"
#include "profile/helper.h"
#include "replay/replay.h"
#include "services/local_game_services.h"
#include "services/services_config.h"

namespace hopper::app {

std::string BoardName(const std::string& player) {
    // A device id is 32 hex digits and says nothing: its start tells players apart.
    const bool deviceId =
        player.size() >= 16 &&
        std::all_of(player.begin(), player.end(), [](unsigned char c) { return std::isxdigit(c); });
    if (deviceId) return player.substr(0, 8);
    return player.size() > 14 ? player.substr(0, 12) + ".." : player;
}

namespace {

// The game's subscription that hands each finished run to the installed client.
struct Wiring {
    std::optional<engine::EventHandle> runEnded;
};

using nlohmann::json;

// Who this game is on each score server, enciphered in the store like every other saved value:
// {"name": the name the game made up, "servers": {url: {"name": ..., "token": ...}}}. The token is
// what makes the name this game's: lost, the name is lost with it.
std::string IdentityEntry() {
    return Helper::Const::StoredName("KEY_SCORE_SERVER_" + Helper::Const::ID());
}

json LoadIdentities() {
    const std::string name = IdentityEntry();
    if (!Crypto::HasKey(name)) return json::object();
    const std::string text = Crypto::GetString(name, "");
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object() && (!doc.contains("servers") || doc["servers"].is_object())) return doc;
    // Kept aside, never written over: a token in it may still be read by hand.
    const std::string side = Helper::Const::KEY_DAMAGED("SCORE_SERVER");
    if (!Crypto::HasKey(side)) Crypto::SetString(side, text.empty() ? engine::PlayerPrefs::GetString(name) : text);
    engine::Debug::LogError("score server: the saved name and token are damaged; kept aside, starting afresh");
    return json::object();
}

void SaveIdentities(const json& doc) {
    if (!Crypto::SetString(IdentityEntry(), doc.dump()))
        engine::Debug::LogError("score server: the name's token could not be saved");
    // A token is worth a sync of its own (it comes once a name): a crash or a quit before the next
    // one would lose the name.
    if (engine::Status s = engine::PlayerPrefs::Sync(); !s.ok())
        engine::Debug::LogError("score server: the name's token could not be saved: " + s.error());
}

// The board as the leaderboard screen lists it: the best rows, and the player's own standing in the
// last row when it is below them. The player is shown by the local name, not by the id.
std::vector<LocalGameServices::ScoreRow> ScreenRows(const platform::RemoteBoard& b, const std::string& me,
                                                    const std::string& myName) {
    std::vector<LocalGameServices::ScoreRow> rows;
    const size_t room = static_cast<size_t>(LocalGameServices::kTableSize);
    auto name = [&](const std::string& player) { return player == me ? myName : BoardName(player); };
    for (const auto& r : b.rows) rows.push_back({r.rank, name(r.player), r.score});
    if (rows.size() > room) rows.resize(room);
    if (b.you && b.you->rank > static_cast<int>(rows.size())) {
        if (rows.size() == room) rows.pop_back();
        rows.push_back({b.you->rank, myName, b.you->score});
    }
    return rows;
}

}  // namespace

bool InstallScoreServerClient(const std::string& url, const std::string& dataDir) {
    if (url.empty()) return false;
    const GameServicesConfig& config = Services().gameServices;
    auto local = std::make_unique<LocalGameServices>(config);
    LocalGameServices* localView = local.get();

    platform::ScoreServerOptions o;
    o.url = url;
    // The name the player chose, else one the game made up once (never the device's id, which the
    // board would publish), with the token its first accepted run was given on this server. They are
    // in the enciphered store, which opens with the first scene: nothing is sent before.
    const std::string chosen = config.serverPlayer;
    o.chosenName = !chosen.empty();
    o.identitySource = [url, chosen]() -> std::optional<platform::ServerIdentity> {
        if (!Crypto::isInitialized()) return std::nullopt;
        json ids = LoadIdentities();
        std::string madeUp = ids.contains("name") && ids["name"].is_string() ? ids["name"].get<std::string>() : "";
        if (madeUp.empty()) {
            madeUp = platform::NewPlayerName();
            ids["name"] = madeUp;
            SaveIdentities(ids);
        }
        platform::ServerIdentity id{chosen.empty() ? madeUp : chosen, "", !chosen.empty()};
        if (ids.contains("servers") && ids["servers"].contains(url)) {
            const json& here = ids["servers"][url];
            if (here.is_object() && here.value("name", "") == id.name) id.token = here.value("token", "");
        }
        return id;
    };
    o.boardRows = LocalGameServices::kTableSize;
    // The board of the runs this session plays: today's when they are on the day's seed.
    if (RunOptions::Get().daily) o.board = replay::TodaysBoard();
#ifdef __EMSCRIPTEN__
    // The browser's runs wait in the page's storage; `dataDir` means nothing there.
    std::unique_ptr<platform::ScoreServerClient> client =
        std::make_unique<platform::web::FetchGameServices>(std::move(local), o);
#else
    platform::HttpGameServices::Options desktop;
    static_cast<platform::ScoreServerOptions&>(desktop) = o;
    desktop.outboxDir = dataDir + "/outbox";
    std::unique_ptr<platform::ScoreServerClient> client =
        std::make_unique<platform::HttpGameServices>(std::move(local), desktop);
#endif
    platform::ScoreServerClient* http = client.get();
    // Every run that ends by a death goes to the server with its score report; a played-back one
    // never goes again.
    Wiring& wiring = engine::Context::Current().Get<Wiring>();
    wiring.runEnded = GameManager::OnRunEnded.Add([http](const replay::Replay& run, bool playedBack) {
        if (!playedBack && !run.cause.empty()) http->RunEnded(replay::WriteReplay(run));
    });
    const std::string myName = config.localPlayer;
    localView->SetBoardSource([http, myName]() -> std::optional<std::vector<LocalGameServices::ScoreRow>> {
        if (!http->board()) return std::nullopt;
        return ScreenRows(*http->board(), http->identity().name, myName);
    });
    http->onBoard = [localView] { localView->BoardChanged(); };
    http->onIdentity = [url](const platform::ServerIdentity& id) {
        json doc = LoadIdentities();
        if (!id.chosen) doc["name"] = id.name;
        if (!doc.contains("servers") || !doc["servers"].is_object()) doc["servers"] = json::object();
        doc["servers"][url] = {{"name", id.name}, {"token", id.token}};
        SaveIdentities(doc);
    };
    LocalGameServices::SetFront(http, localView);
    engine::Social::SetService(std::move(client));
    return true;
}

void EndScoreServerClient() {
    Wiring& wiring = engine::Context::Current().Get<Wiring>();
    if (wiring.runEnded) GameManager::OnRunEnded.Remove(*wiring.runEnded);
    wiring.runEnded.reset();
    LocalGameServices::SetFront(nullptr, nullptr);
    engine::Social::SetService(nullptr);
}

}  // namespace hopper::app

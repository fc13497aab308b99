#include "app/score_client.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "engine/context.h"
#include "engine/device_id.h"
#include "engine/game_services.h"
#include "engine/log.h"
#include "flow/game_manager.h"
#include "flow/run_options.h"
#include "platform/score_server_client.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/fetch_game_services.h"
#else
#include "platform/http_game_services.h"
#endif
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
    o.player = config.serverPlayer.empty() ? engine::DeviceId::Get() : config.serverPlayer;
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
    const std::string me = o.player, myName = config.localPlayer;
    localView->SetBoardSource(
        [http, me, myName]() -> std::optional<std::vector<LocalGameServices::ScoreRow>> {
            if (!http->board()) return std::nullopt;
            return ScreenRows(*http->board(), me, myName);
        });
    http->onBoard = [localView] { localView->BoardChanged(); };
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

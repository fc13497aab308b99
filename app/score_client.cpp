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

using Row = LocalGameServices::ScoreRow;

// The board as the leaderboard screen lists it: the best rows, and the player's own standing in the
// last row when it is below them. The player is shown by the local name, not by the id, and marked.
std::vector<Row> ScreenRows(const platform::RemoteBoard& b, const std::string& me, const std::string& myName) {
    std::vector<Row> rows;
    const size_t room = static_cast<size_t>(LocalGameServices::kTableSize);
    for (const auto& r : b.rows) {
        const bool you = !me.empty() && r.player == me;
        rows.push_back({r.rank, you ? myName : BoardName(r.player), r.score, r.run, you, ""});
    }
    if (rows.size() > room) rows.resize(room);
    if (b.you && b.you->rank > static_cast<int>(rows.size())) {
        if (rows.size() == room) rows.pop_back();
        rows.push_back({b.you->rank, myName, b.you->score, b.you->run, true, ""});
    }
    return rows;
}

// The server's boards and runs as the screens ask for them. The player is whoever the client is on
// the server now (a made-up name may change when it turns out to be another's).
class ServerBoards final : public LocalGameServices::Remote {
public:
    ServerBoards(platform::ScoreServerClient& client, std::string myName)
        : client_(client), myName_(std::move(myName)) {}

    void Want(const std::string& board) override { client_.WantBoard(board); }
    std::optional<std::vector<Row>> Rows(const std::string& board) override {
        const platform::RemoteBoard* b = client_.Board(board);
        if (!b) return std::nullopt;
        return ScreenRows(*b, client_.identity().name, myName_);
    }
    std::optional<Row> Standing(const std::string& board) override {
        const platform::RemoteBoard* b = client_.Board(board);
        if (!b || !b->you) return std::nullopt;
        return Row{b->you->rank, myName_, b->you->score, b->you->run, true, ""};
    }
    bool Fresh(const std::string& board) override { return client_.BoardIsFresh(board); }
    LocalGameServices::RunLookup Run(long long id, bool again) override {
        using State = LocalGameServices::RunLookup::State;
        platform::ScoreServerClient::RunFetch f = client_.WantRun(id, again);
        LocalGameServices::RunLookup out;
        switch (f.state) {
            case platform::ScoreServerClient::RunState::Waiting:
                out.state = State::Waiting;
                break;
            case platform::ScoreServerClient::RunState::Ready:
                out.state = State::Ready;
                break;
            case platform::ScoreServerClient::RunState::Missing:
                out.state = State::Missing;
                break;
            case platform::ScoreServerClient::RunState::Unreachable:
                out.state = State::Unreachable;
                break;
        }
        out.replay = std::move(f.run.replay);
        out.yours = !client_.identity().name.empty() && f.run.player == client_.identity().name;
        out.player = out.yours ? myName_ : BoardName(f.run.player);
        out.score = f.run.score;
        out.why = std::move(f.why);
        return out;
    }
    size_t Waiting() override { return client_.Waiting(); }
    long long LastSentId() override {
        const auto& sent = client_.LastSent();
        return sent.state == platform::ScoreServerClient::SentRun::State::Taken ? sent.id : 0;
    }
    bool LastSentRefused() override {
        return client_.LastSent().state == platform::ScoreServerClient::SentRun::State::Refused;
    }

private:
    platform::ScoreServerClient& client_;
    const std::string myName_;
};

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
#ifdef __EMSCRIPTEN__
    // The browser's runs wait in the page's storage; `dataDir` means nothing there.
    std::unique_ptr<platform::ScoreServerClient> client = std::make_unique<platform::web::FetchGameServices>(
        std::move(local), o, std::make_unique<platform::web::StorageTextCache>());
#else
    platform::HttpGameServices::Options desktop;
    static_cast<platform::ScoreServerOptions&>(desktop) = o;
    desktop.outboxDir = dataDir + "/outbox";
    // The boards and runs fetched are kept for offline use (in the data folder, beside the outbox).
    std::unique_ptr<platform::ScoreServerClient> client = std::make_unique<platform::HttpGameServices>(
        std::move(local), desktop, std::make_unique<platform::FileTextCache>(dataDir + "/cache"));
#endif
    platform::ScoreServerClient* http = client.get();
    // Every run that ends by a death goes to the server with its score report; a played-back one
    // never goes again.
    Wiring& wiring = engine::Context::Current().Get<Wiring>();
    wiring.runEnded = GameManager::OnRunEnded.Add([http](const replay::Replay& run, bool playedBack) {
        if (!playedBack && !run.cause.empty()) http->RunEnded(replay::WriteReplay(run));
    });
    localView->SetRemote(std::make_unique<ServerBoards>(*http, config.localPlayer));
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

std::string ServerPlayer() {
    const GameServicesConfig& config = Services().gameServices;
    if (!config.serverPlayer.empty()) return config.serverPlayer;
    if (!Crypto::isInitialized()) Crypto::Init();  // the name is kept enciphered, like the rest
    if (!Crypto::isInitialized()) return "";
    json ids = LoadIdentities();
    return ids.contains("name") && ids["name"].is_string() ? ids["name"].get<std::string>() : "";
}

namespace {

// Whose run it is, as the boards show them: this player by their local name.
std::string RunnerName(const std::string& player, bool yours) {
    return yours ? Services().gameServices.localPlayer : BoardName(player);
}

}  // namespace

engine::Result<WatchedRun> FetchWatchedRun(const WatchTarget& target, const std::string& serverUrl,
                                           const std::string& dataDir) {
    const std::string server = target.server.empty() ? serverUrl : target.server;
    const std::string name = "run-" + std::to_string(target.id);
#ifdef __EMSCRIPTEN__
    (void)dataDir;
    return engine::Error{"the browser's page watches runs itself (?watch=ID)"};
#else
    if (server.empty())
        return engine::Error{"no score server is set: name one with --server http://HOST:PORT"};
    platform::FileTextCache cache(dataDir + "/cache");
    auto [status, body] = platform::GetNow(server, "/v1/runs/" + std::to_string(target.id));
    std::string why;
    if (status == 200) {
        cache.Put(name, body);
    } else if (status == 404) {
        return engine::Error{server + " has no run " + std::to_string(target.id)};
    } else {
        why = status == 0 ? server + " cannot be reached (" + body + ")"
                          : server + " answered " + std::to_string(status);
        // Offline: a run watched before is still here.
        std::optional<std::string> kept = cache.Get(name);
        if (!kept) return engine::Error{why};
        body = *kept;
    }
    std::optional<platform::RemoteRun> run = platform::ParseRun(body);
    if (!run || run->id != target.id) return engine::Error{server + " did not answer with a run"};
    auto parsed = replay::ParseReplay(run->replay);
    if (!parsed.ok()) return engine::Error{"the run's replay cannot be read: " + parsed.error()};
    if (!why.empty()) engine::Debug::LogWarning("watch: " + why + "; playing the run kept from before");
    const std::string me = ServerPlayer();
    const bool yours = !me.empty() && run->player == me;
    return WatchedRun{std::move(parsed).value(), RunnerName(run->player, yours), run->id, yours};
#endif
}

void EndScoreServerClient() {
    Wiring& wiring = engine::Context::Current().Get<Wiring>();
    if (wiring.runEnded) GameManager::OnRunEnded.Remove(*wiring.runEnded);
    wiring.runEnded.reset();
    LocalGameServices::SetFront(nullptr, nullptr);
    engine::Social::SetService(nullptr);
}

}  // namespace hopper::app

// The game in the browser: the page's canvas, its storage and its sound, and frames driven by the
// browser (one on every animation frame) through the same frame function the desktop loop uses.
//   hopper.html?fixedstep&seed=N  fixed 1/60 s frames and a seeded random source, for tests
//   hopper.html?server=URL        finished runs go to that score server (as config.json's
//                                 gameServices.server does); its board shows on the leaderboard
//   hopper.html?daily             every run is on today's board: the day's seed for everyone
//   hopper.html?watch=ID          plays the score server's run ID (a shared link), then offers its board
//   hopper.html?bot=N             a run is played by the seeded bot (the frame benchmark's fixed run)
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "app/bot.h"
#include "app/kept_runs.h"
#include "app/score_client.h"
#include "app/watch_link.h"
#include "engine/asset_reader.h"
#include "engine/audio.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "engine/log.h"
#include "engine/world.h"
#include "flow/game_manager.h"
#include "flow/watching.h"
#include "screens/service_overlays.h"
#include "services/local_game_services.h"
#include "services/sharing.h"
#include "flow/run_options.h"
#include "platform/openal_audio.h"
#include "platform/scene_renderer.h"
#include "platform/web/local_storage.h"
#include "platform/web/web_comfort.h"
#include "platform/web/web_canvas.h"
#include "player/player_controller.h"
#include "replay/simulation/frame_loop.h"
#include "replay/simulation/game_setup.h"
#include "services/services_config.h"

namespace {

// clang-format off
EM_JS(void, hopper_page_event, (const char* line), {
    const text = UTF8ToString(line);
    (Module.hopperEvents = Module.hopperEvents || []).push(JSON.parse(text));
    if (Module.onHopperEvent) Module.onHopperEvent(text);
});
EM_JS(void, hopper_page_failed, (const char* message), {
    if (Module.onHopperFailed) Module.onHopperFailed(UTF8ToString(message));
});
EM_JS(void, hopper_page_inspected, (int active, const char* text, double x, double y, double frame), {
    Module.hopperInspected = {
        frame : frame,
        active : !!active,
        text : text ? UTF8ToString(text) : null,
        at : x < 0 ? null : {x : x, y : y}
    };
});
// Start-up's steps, as page times in milliseconds (the start-up bench prints them).
EM_JS(void, hopper_page_mark, (const char* what), {
    (Module.hopperStartMarks = Module.hopperStartMarks || []).push([UTF8ToString(what), performance.now()]);
});
EM_JS(void, hopper_page_first_frame, (), {
    if (Module.onHopperFirstFrame) Module.onHopperFirstFrame();
});
// The page's link that plays run `id`: this page's address with ?watch=ID, and its ?server= when the
// page was told its server that way. Handed to the share sheet where the browser has one, else to the
// clipboard; Module.hopperShare says how it went ({state: "shared" | "copied" | "failed", link}).
EM_JS(void, hopper_share_run, (double id), {
    const here = new URL(location.href);
    const link = new URL(here.origin + here.pathname);
    link.searchParams.set('watch', String(id));
    const server = here.searchParams.get('server');
    if (server) link.searchParams.set('server', server);
    const text = link.toString();
    const share = Module.hopperShare = { state : 'pending', link : text };
    const copy = function() {
        if (navigator.clipboard && navigator.clipboard.writeText)
            navigator.clipboard.writeText(text).then(function() { share.state = 'copied'; },
                                                     function() { share.state = 'failed'; });
        else
            share.state = 'failed';
    };
    if (navigator.share)
        navigator.share({ title : 'Hopper', text : 'Watch my run!', url : text })
            .then(function() { share.state = 'shared'; }, copy);
    else
        copy();
});
// 0 while a share is under way (or none was asked), 1 shared, 2 copied, 3 failed.
EM_JS(int, hopper_share_state, (), {
    const s = Module.hopperShare;
    if (!s || s.state === 'pending' || s.taken) return 0;
    s.taken = true;
    return s.state === 'shared' ? 1 : s.state === 'copied' ? 2 : 3;
});
EM_JS(int, hopper_share_link_length, (), {
    return Module.hopperShare ? lengthBytesUTF8(Module.hopperShare.link) : 0;
});
EM_JS(void, hopper_share_link, (char* dst, int size), {
    stringToUTF8(Module.hopperShare ? Module.hopperShare.link : "", dst, size);
});
// The runs this device keeps, each under its own key of the page's storage.
EM_JS(void, hopper_kept_names, (char* dst, int size), {
    const names = [];
    try {
        for (let i = 0; i < localStorage.length; ++i) {
            const k = localStorage.key(i);
            if (k && k.indexOf('hopper.replay.') === 0) names.push(k.substring(14));
        }
    } catch (e) {
    }
    stringToUTF8(names.join('\n'), dst, size);
});
// clang-format on

struct Game {
    engine::World world;
    std::unique_ptr<platform::web::WebCanvas> canvas;
    std::unique_ptr<platform::SceneRenderer> renderer;
    std::unique_ptr<hopper::replay::FrameLoop> loop;
    bool fixedStep = false;
    double last = 0.0;
    bool drewFirst = false;
    std::unique_ptr<hopper::Bot> bot;
    int botPause = 10;
};

void FollowPendingWatch();
void FollowShare();
// With a bot, a run's taps are the bot's (a tap every few frames once the character can take one),
// as the desktop benchmark plays its run; the page's own touches still reach the menus.
engine::InputFrame BotInput(Game& g, engine::InputFrame page) {
    auto* player = g.world.FindObjectOfType<hopper::PlayerController>();
    auto* board = hopper::BoardManager::instance.get();
    if (!g.bot || !player || !board || !page.touches.empty()) return page;
    if (--g.botPause > 0 || !hopper::Bot::Ready(*player)) return page;
    g.botPause = 3;
    const float x = g.bot->Choose(*player, *board, static_cast<float>(page.screenWidth));
    engine::InputFrame f = hopper::Bot::TapFrame(x, page.screenWidth, page.screenHeight);
    return f;
}

void Frame(void* data) {
    auto& g = *static_cast<Game*>(data);
    const double now = emscripten_get_now();
    if (!g.drewFirst) hopper_page_mark("frame");
    double dt = g.last > 0.0 ? (now - g.last) / 1000.0 : 1.0 / 60.0;
    g.last = now;
    if (g.fixedStep) dt = 1.0 / 60.0;
    FollowPendingWatch();
    FollowShare();
    if (g.loop->Step(BotInput(g, g.canvas->TakeFrame()), dt, g.canvas->hidden()) && !g.drewFirst) {
        g.drewFirst = true;
        hopper_page_mark("first frame");
        hopper_page_first_frame();
    }
}

Game game;  // lives as long as the page: main returns while the browser keeps calling Frame

// The runs this device keeps, in the page's storage under hopper.replay.<name>.
class StorageReplayShelf final : public hopper::app::ReplayShelf {
public:
    std::optional<std::string> Read(const std::string& name) const override {
        return IsName(name) ? platform::web::StorageGet(kPrefix + name) : std::nullopt;
    }
    void Write(const std::string& name, const std::string& text) override {
        if (IsName(name)) (void)platform::web::StorageSet(kPrefix + name, text);
    }
    std::vector<std::string> Names() const override {
        std::string all(4096, '\0');
        hopper_kept_names(all.data(), static_cast<int>(all.size()));
        all.resize(std::strlen(all.c_str()));
        std::vector<std::string> names;
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            if (IsName(all.substr(at, end - at))) names.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }
    void Remove(const std::string& name) override {
        if (IsName(name)) platform::web::StorageRemove(kPrefix + name);
    }

private:
    static constexpr const char* kPrefix = "hopper.replay.";
};

// A run a link asked for (?watch=ID): fetched once the game is up, then watched.
long long pendingWatch = 0;
bool pendingWatchAsked = false;

void FollowPendingWatch() {
    if (!pendingWatch || !engine::World::Current()) return;
    hopper::LocalGameServices* gs = hopper::LocalGameServices::Installed();
    if (!gs) return;
    using State = hopper::LocalGameServices::RunLookup::State;
    hopper::LocalGameServices::RunLookup got = gs->LookUpRun(pendingWatch, !pendingWatchAsked);
    pendingWatchAsked = true;
    if (got.state == State::Waiting) return;
    const long long id = pendingWatch;
    pendingWatch = 0;
    auto parsed = got.state == State::Ready ? hopper::replay::ParseReplay(got.replay)
                                            : engine::Result<hopper::replay::Replay>(engine::Error{got.why});
    if (!parsed.ok()) {
        engine::Debug::LogError("watch: run " + std::to_string(id) + ": " + parsed.error());
        engine::EventLog::Emit("watch", {{"run", id}, {"error", parsed.error()}});
        if (auto* o = hopper::ServiceOverlays::Instance.get())
            o->ShowNotice(got.state == State::Missing ? "That run is not on the server."
                                                      : "That run could not be fetched. Try the link again later.");
        return;
    }
    engine::EventLog::Emit("watch", {{"run", id}, {"player", got.player}});
    hopper::Watching::Start({std::move(parsed).value(), got.player, id, got.yours});
}

// A share asked for: its answer comes from the page a few frames later.
std::function<void(hopper::Sharing::Outcome, const std::string&)> shareDone;

void FollowShare() {
    if (!shareDone) return;
    const int state = hopper_share_state();
    if (state == 0) return;
    const int length = hopper_share_link_length();
    std::string link(static_cast<size_t>(length) + 1, '\0');
    hopper_share_link(link.data(), length + 1);
    link.resize(static_cast<size_t>(length));
    auto done = std::move(shareDone);
    shareDone = nullptr;
    done(state == 1 ? hopper::Sharing::Outcome::Shared
                    : state == 2 ? hopper::Sharing::Outcome::Copied : hopper::Sharing::Outcome::Failed,
         link);
}

void Fail(const std::string& message) {
    std::cerr << message << "\n";
    hopper_page_failed(message.c_str());
}

}  // namespace

// What the page can ask of a scene object by name, left in Module.hopperInspected: the world's
// frame count, whether an active one exists, its label's text, and where its widget shows as a fraction of
// the canvas from the top-left corner (null when none shows). Bots and the browser test read the screen and
// tap widgets by name through it, as the headless runner's @NAME does.
extern "C" EMSCRIPTEN_KEEPALIVE void hopper_inspect(const char* name) {
    engine::GameObject* obj = game.world.Find(name);
    const engine::ui::Text* label = obj ? obj->GetComponentInChildren<engine::ui::Text>() : nullptr;
    auto at = engine::EventSystem::LocateWidget(name);
    const engine::InputFrame& f = engine::Input::frame();
    double x = -1, y = -1;
    if (at && f.screenWidth > 0 && f.screenHeight > 0) {
        x = at->x / f.screenWidth;
        y = 1.0 - at->y / f.screenHeight;
    }
    hopper_page_inspected(obj != nullptr, label ? label->text.c_str() : nullptr, x, y,
                          static_cast<double>(game.world.time().frameCount));
}

int main(int argc, char** argv) {
    uint64_t seed = static_cast<uint64_t>(emscripten_get_now() * 1000.0) ^ static_cast<uint64_t>(std::rand());
    std::optional<std::string> server;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--fixedstep") game.fixedStep = true;
        if (a == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
        if (a == "--server" && i + 1 < argc) server = argv[++i];
        if (a == "--daily") hopper::RunOptions::Get().daily = true;
        if (a == "--watch" && i + 1 < argc)
            if (auto t = hopper::app::ParseWatchTarget(argv[++i]); t.ok()) pendingWatch = t->id;
        if (a == "--bot" && i + 1 < argc)
            game.bot = std::make_unique<hopper::Bot>(
                std::strtoull(argv[++i], nullptr, 10),
                hopper::Bot::Style{.slipPercent = 3, .seesBlocks = true, .standsWhenBoxedIn = false});
    }

    hopper_page_mark("main");
    engine::Assets::SetDir(HOPPER_WEB_ASSET_DIR);
    if (!hopper::replay::SetUpGameWith(platform::web::AttachLocalStorage, std::cerr)) {
        Fail("the game's data could not be read");
        return 1;
    }
    hopper_page_mark("game set up");
    platform::web::AskPersistentStorageOnce();
    // The page lives until it is closed: the client is never ended (its runs wait in the page's storage).
    hopper::app::InstallScoreServerClient(server.value_or(hopper::Services().gameServices.serverUrl), "");
    // The runs this device keeps: its best, its last and each day's best, to watch again.
    auto shelf = std::make_shared<StorageReplayShelf>();
    hopper::app::OfferKeptRuns(shelf);
    hopper::GameManager::OnRunEnded.Add([shelf](const hopper::replay::Replay& run, bool playedBack) {
        if (playedBack || run.cause.empty()) return;
        hopper::app::KeepLastAndBest(*shelf, run);
        hopper::app::RecordFinishedRun(*shelf, run);
    });
    if (hopper::LocalGameServices* gs = hopper::LocalGameServices::Installed(); gs && gs->HasRemote())
        hopper::Sharing::Install([](long long id, std::function<void(hopper::Sharing::Outcome, const std::string&)> done) {
            shareDone = std::move(done);
            hopper_share_run(static_cast<double>(id));
        });
    engine::Random::InitState(seed);

    game.canvas = platform::web::WebCanvas::Create("#canvas");
    if (!game.canvas) {
        Fail("no WebGL 2");
        return 1;
    }
    hopper_page_mark("canvas");
    game.renderer = platform::SceneRenderer::Create();
    if (!game.renderer) {
        Fail("the renderer could not start on this browser's WebGL 2");
        return 1;
    }
    hopper_page_mark("renderer");
    engine::Audio::SetDevice(platform::CreateAudioDeviceOrSilent());
    platform::web::AttachDeviceComfort();
    platform::web::UnlockAudioOnFirstGesture();

    hopper_page_mark("audio");
    hopper::replay::SetUpWorld(game.world);
    // The run's events go to the page, one object each (tests read them there).
    engine::EventLog::SetSink([](const std::string& type, nlohmann::json fields) {
        if (type == "sound") return;
        hopper_page_event(engine::EventLog::Line(type, game.world.time().frameCount, fields).dump().c_str());
    });
    game.world.sceneLoaded.Add([](const std::string& name) {
        engine::EventLog::Emit("scene", {{"name", name}});
    });

    game.loop = std::make_unique<hopper::replay::FrameLoop>(
        game.world, [](engine::World& w, int width, int height) { game.renderer->Render(w, width, height); });
    // Hidden pages get no frames: the store is saved and the game paused at once.
    game.canvas->onHiddenChanged = [](bool hidden) {
        game.loop->SetHidden(hidden);
        if (!hidden) game.last = 0.0;  // no catching up on the time away
    };

    engine::InputFrame first = game.canvas->TakeFrame();
    engine::Input::SetFrame(first);
    hopper_page_mark("world");
    game.world.LoadSceneImmediate("InMenuV2");
    hopper_page_mark("menu loaded");
    emscripten_set_main_loop_arg(Frame, &game, 0, 0);
    return 0;
}

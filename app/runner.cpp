#include "app/runner.h"

#include <chrono>
#include <ostream>

#include "content/game.h"
#include "content/templates.h"
#include "engine/prefs.h"
#include "engine/ui.h"
#include "platform/file_assets.h"
#include "platform/file_device_id.h"
#include "platform/file_prefs_storage.h"
#include "platform/openssl_crypto.h"
#include "profile/cipher_config.h"
#include "services/local_ad_service.h"
#include "services/local_game_services.h"
#include "engine/event_log.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/world.h"
#include "flow/run_options.h"

namespace hopper::app {

namespace {

constexpr int kHeadlessWidth = 1080;
constexpr int kHeadlessHeight = 1920;
constexpr double kFixedFrame = 1.0 / 60.0;

// Turns the script into this frame's input. A tap is a touch that begins this frame; the pointer
// it carries goes up on the next frame, as a finger lifting would.
class ScriptedInput {
public:
    ScriptedInput(std::vector<TapStep> steps, int w, int h) : steps_(std::move(steps)), w_(w), h_(h) {}

    bool Next(engine::InputFrame& f, std::string& error) {
        f = engine::InputFrame{};
        f.screenWidth = w_;
        f.screenHeight = h_;
        if (pointerWasDown_) {
            f.pointerUp = true;
            f.pointerPosition = lastPointer_;
            pointerWasDown_ = false;
        }
        while (index_ < steps_.size() && used_ >= steps_[index_].frames) {
            ++index_;
            used_ = 0;
        }
        if (index_ >= steps_.size()) return true;
        const TapStep& s = steps_[index_];
        bool first = used_ == 0;
        ++used_;
        if (!first) return true;
        auto tap = [&](glm::vec2 p) {
            f.touches.push_back({0, p, engine::TouchPhase::Began});
            f.pointerDown = f.pointerHeld = true;
            f.pointerUp = false;
            f.pointerPosition = p;
            pointerWasDown_ = true;
            lastPointer_ = p;
        };
        switch (s.kind) {
            case TapStep::Kind::Idle: break;
            case TapStep::Kind::Left: tap({w_ / 4.0f, h_ / 2.0f}); break;
            case TapStep::Kind::Right: tap({3.0f * w_ / 4.0f, h_ / 2.0f}); break;
            case TapStep::Kind::Space: f.spaceDown = true; break;
            case TapStep::Kind::Escape: f.escapeDown = true; break;
            case TapStep::Kind::Widget: {
                auto at = engine::EventSystem::LocateWidget(s.widget);
                if (!at) {
                    error = "no visible widget named '" + s.widget + "' for tap token '" + s.token + "'";
                    return false;
                }
                tap(*at);
                break;
            }
        }
        return true;
    }

private:
    std::vector<TapStep> steps_;
    int w_, h_;
    size_t index_ = 0;
    int used_ = 0;
    bool pointerWasDown_ = false;
    glm::vec2 lastPointer_{0.0f};
};

}  // namespace

int Run(const Options& o, std::ostream& out, std::ostream& err) {
    std::vector<TapStep> steps;
    std::string error;
    if (!ParseTapScript(o.taps, steps, error)) {
        err << error << "\n";
        return 2;
    }
    if (!o.headless) {
        err << "the windowed game is not available in this build yet; use --headless\n";
        return 2;
    }

    // The platform first: crypto, assets, the store and the device id, before any profile reads.
    platform::InstallOpenSslCrypto();
    platform::InstallFileAssets();
    if (auto cfg = LoadCipherConfig(); !cfg.ok()) {
        err << cfg.error() << "\n";
        return 2;
    }
    const std::string dataDir = o.dataDir ? *o.dataDir : platform::DefaultDataDir();
    platform::InstallFileDeviceId(dataDir);
    platform::AttachFilePrefs(dataDir);
    {
        std::string terr;
        if (!content::BuildAllTemplates(&terr)) {
            err << terr << "\n";
            return 2;
        }
    }
    // The house clients of the two outside services, configured by the templates' data.
    InstallLocalAdService();
    InstallLocalGameServices();

    uint64_t seed = o.seed ? *o.seed
                           : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    engine::Random::InitState(seed);
    RunOptions::Get().growRows = o.grow.value_or(0);

    engine::World world;
    engine::World::SetCurrent(&world);
    RegisterScenes(world);
    engine::ui::UISystem::Install(world);
    // Saving is debounced to the end of the frame that changed something.
    world.endOfFrame.Add([] { engine::PlayerPrefs::FlushIfDirty(); });
    if (!world.HasScene(o.scene)) {
        err << "unknown scene: '" << o.scene << "'\n";
        return 2;
    }

    const bool sound = o.eventExtras.count("sound") > 0;
    if (o.events) {
        engine::EventLog::SetSink([&out, &world, sound](const std::string& type, nlohmann::json fields) {
            if (type == "sound" && !sound) return;
            nlohmann::json line = nlohmann::json::object();
            line["event"] = type;
            line["frame"] = world.time().frameCount;
            for (auto& [k, v] : fields.items()) line[k] = v;
            out << line.dump() << "\n";
        });
        world.sceneLoaded.Add([](const std::string& name) { engine::EventLog::Emit("scene", {{"name", name}}); });
    }

    ScriptedInput input(steps, kHeadlessWidth, kHeadlessHeight);
    engine::InputFrame first;
    first.screenWidth = kHeadlessWidth;
    first.screenHeight = kHeadlessHeight;
    engine::Input::SetFrame(first);
    world.LoadSceneImmediate(o.scene);

    int frames = o.frames.value_or(ScriptFrames(steps) + 60);
    int code = 0;
    for (int i = 0; i < frames; ++i) {
        engine::InputFrame f;
        if (!input.Next(f, error)) {
            err << error << "\n";
            code = 2;
            break;
        }
        engine::Input::SetFrame(std::move(f));
        world.Frame(kFixedFrame);
    }
    world.ApplicationQuit();
    engine::PlayerPrefs::FlushIfDirty();

    if (o.dumpBoard && code == 0) {
        auto& dump = RunOptions::Get().dumpBoard;
        std::string derr;
        if (!dump) {
            err << "--dump-board: the scene '" << world.activeSceneName() << "' has no board\n";
            code = 2;
        } else if (!dump(*o.dumpBoard, derr)) {
            err << "--dump-board: " << derr << "\n";
            code = 1;
        }
    }
    engine::EventLog::SetSink(nullptr);
    return code;
}

}  // namespace hopper::app

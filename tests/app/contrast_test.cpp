// Every text a player reads, on every screen, against what is painted behind it: the game is drawn
// in a hidden window as it is shown, then drawn again with every label left out (their shadows and
// outlines stay: they are behind the glyphs). The pixels that change are the glyphs; the second
// picture is what is behind them there. The
// label's own colour, laid over that background, must stand at least 4.5 : 1 from it (the contrast
// ratio of relative luminances, as for web text) over nearly all of those pixels: the figure kept
// is the 5th percentile, so a stray light pixel under a glyph's edge does not decide, but a label
// over a bright patch does. Set HOPPER_CONTRAST_REPORT=FILE for the table of every label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "flow/watching.h"
#include "replay/simulation/game_setup.h"
#include "engine/ads.h"
#include "engine/game_services.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/gl_renderer.h"
#include "platform/glfw_window.h"
#include "platform/scene_renderer.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kW = 540, kH = 960;
constexpr float kLeast = 4.5f;

double Linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(glm::dvec3 c) {
    return 0.2126 * Linear(c.r) + 0.7152 * Linear(c.g) + 0.0722 * Linear(c.b);
}
double Ratio(glm::dvec3 a, glm::dvec3 b) {
    double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Reading {
    std::string label, text;
    double ratio = 0.0;  // 5th percentile over the label's pixels
    int pixels = 0;
};

// One state of one screen, reached by a few steps of play.
struct Screen {
    std::string name;
    std::string scene;
    std::function<void(class Player&)> reach;
    std::string within;  // only labels under this object (a modal panel); empty: all
};

class Player {
public:
    explicit Player(engine::World& w) : world_(w) {}
    engine::World& world() { return world_; }
    void Frames(int n, bool escape = false) {
        for (int i = 0; i < n; ++i) Step({}, escape && i == 0);
    }
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
    bool Tap(const std::string& name) {
        std::optional<glm::vec2> at = engine::ui::UISystem::Locate(world_, name);
        if (!at) return false;
        Step(at, false);
        Step({}, false, at);
        return true;
    }
    void TapSide(bool right) {
        glm::vec2 at{right ? 3.0f * kW / 4.0f : kW / 4.0f, kH / 2.0f};
        Step(at, false);
        Step({}, false, at);
    }

private:
    void Step(std::optional<glm::vec2> press, bool escape, std::optional<glm::vec2> lift = {}) {
        engine::InputFrame f;
        f.screenWidth = kW;
        f.screenHeight = kH;
        f.escapeDown = escape;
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

bool Under(const engine::GameObject& g, const std::string& root) {
    for (const engine::Transform* t = &g.transform(); t; t = t->parent())
        if (t->gameObject().name() == root) return true;
    return false;
}

class Contrast : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (CI runs the tests under xvfb-run)";
        platform::WindowOptions o;
        o.width = kW;
        o.height = kH;
        o.visible = false;
        o.resizable = false;
        window_ = platform::GlfwWindow::Create(o);
        ASSERT_TRUE(window_);
        renderer_ = platform::SceneRenderer::Create();
        ASSERT_TRUE(renderer_);
    }
    void TearDown() override {
        engine::World::SetCurrent(nullptr);
        engine::Input::SetFrame({});
    }

    std::vector<uint8_t> Draw(engine::World& w) {
        renderer_->Render(w, kW, kH);
        return platform::ReadPixelsTopDown(kW, kH);
    }

    std::vector<Reading> Measure(const Screen& s) {
        testsupport::TempDir data;
        std::ostringstream err;
        engine::World world;
        EXPECT_TRUE(hopper::replay::SetUpGame(data.str(), err)) << err.str();
        engine::Random::InitState(5);
        hopper::replay::SetUpWorld(world);
        engine::InputFrame first;
        first.screenWidth = kW;
        first.screenHeight = kH;
        engine::Input::SetFrame(first);
        world.LoadSceneImmediate(s.scene);
        Player player(world);
        player.Frames(2);
        if (s.reach) s.reach(player);
        player.Frames(2);
        engine::ui::UISystem::Layout(world);

        const std::vector<uint8_t> with = Draw(world);
        std::vector<std::pair<engine::ui::Text*, glm::vec4>> texts;
        world.ForEachObject([&](engine::GameObject& g) {
            for (auto* t : g.GetComponents<engine::ui::Text>())
                if (!t->behindParent) texts.push_back({t, t->color});
        });
        for (auto& [t, c] : texts) t->color.a = 0.0f;
        const std::vector<uint8_t> without = Draw(world);
        for (auto& [t, c] : texts) t->color = c;

        std::vector<Reading> out;
        for (auto& [t, colour] : texts) {
            engine::GameObject& g = t->gameObject();
            if (t->followParentText || !g.activeInHierarchy() || !t->enabled() || t->text.empty()) continue;
            if (colour.a < 0.05f) continue;
            if (!s.within.empty() && !Under(g, s.within)) continue;
            auto* rt = g.GetComponent<engine::ui::RectTransform>();
            if (!rt) continue;
            // Layout is in screen pixels with the origin bottom-left; the picture is top-down.
            const int x0 = std::max(0, static_cast<int>(rt->screenMin.x) - 6);
            const int x1 = std::min(kW - 1, static_cast<int>(rt->screenMax.x) + 6);
            const int y0 = std::max(0, static_cast<int>(rt->screenMin.y) - 6);
            const int y1 = std::min(kH - 1, static_cast<int>(rt->screenMax.y) + 6);
            std::vector<double> ratios;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const size_t i = (static_cast<size_t>(kH - 1 - y) * kW + x) * 4;
                    int d = 0;
                    for (int k = 0; k < 3; ++k) d += std::abs(int(with[i + k]) - int(without[i + k]));
                    if (d < 24) continue;
                    glm::dvec3 bg(without[i] / 255.0, without[i + 1] / 255.0, without[i + 2] / 255.0);
                    glm::dvec3 fg = glm::dvec3(colour) * double(colour.a) + bg * (1.0 - colour.a);
                    ratios.push_back(Ratio(fg, bg));
                }
            if (ratios.size() < 8) continue;  // not on screen, or covered
            std::sort(ratios.begin(), ratios.end());
            out.push_back({g.name(), t->text, ratios[ratios.size() / 20], static_cast<int>(ratios.size())});
        }
        world.ApplicationQuit();
        engine::Ads::SetService(nullptr);
        engine::Social::SetService(nullptr);
        return out;
    }

    std::unique_ptr<platform::GlfwWindow> window_;
    std::unique_ptr<platform::SceneRenderer> renderer_;
};

// Someone's run, watched from the menu.
void WatchARun(Player& p) {
    auto run = hopper::replay::ReadReplayFile(std::string(HOPPER_FIXTURE_DIR) + "/replays/s5-chicken.json");
    ASSERT_TRUE(run.ok()) << run.error();
    hopper::Watching::Start({*run, "ann", 1, false});
}

std::vector<Screen> EveryScreen() {
    using P = Player;
    return {
        {"main menu: splash", "InMenuV2", nullptr, "panelSplash"},
        {"main menu", "InMenuV2", [](P& p) { p.Seconds(3.3f); }, ""},
        {"main menu: next animal", "InMenuV2",
         [](P& p) { p.Seconds(3.3f), p.Tap("btnNext"), p.Seconds(1.0f); }, ""},
        {"main menu: leaving", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Frames(1, true); }, "panelExit"},
        {"main menu: leaderboard", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Tap("btnLeaderboard"), p.Seconds(0.2f); },
         "panelLeaderboard"},
        {"run: watched", "InMenuV2", [](P& p) { p.Seconds(3.3f), WatchARun(p), p.Seconds(1.0f); }, "panelWatch"},
        {"run: watched to the end", "InMenuV2", [](P& p) { p.Seconds(3.3f), WatchARun(p), p.Seconds(14.0f); },
         "panelWatchOver"},
        // A newcomer's first run starts behind the tutorial card; the card's button closes it.
        {"run: tutorial", "InGame", nullptr, ""},
        {"run: start", "InGame", [](P& p) { p.Tap("btnCloseInfoTutorial"); }, ""},
        {"run: playing", "InGame", [](P& p) { p.Tap("btnCloseInfoTutorial"), p.TapSide(true), p.Seconds(0.4f); },
         "panelInGame"},
        {"run: paused", "InGame", [](P& p) { p.Tap("btnCloseInfoTutorial"), p.Tap("btnPause"); }, "panelPause"},
        {"run: game over", "InGame",
         [](P& p) { p.Tap("btnCloseInfoTutorial"), p.TapSide(true), p.Seconds(6.0f); }, "panelGameOver"},
        // The wheel at rest with no turn: its prize labels stand where their boxes are laid out.
        {"wheel", "InSpin",
         [](P& p) { p.world().Find("Circle")->transform().SetLocalEulerAngles(glm::vec3(0.0f)); }, ""},
        {"wheel: prize", "InSpin", [](P& p) { p.Tap("spinButton"), p.Seconds(3.0f); },
         "panelRewardAnimation"},
        {"settings", "InSetting", nullptr, ""},
        {"settings: about", "InSetting", [](P& p) { p.Tap("btnAbout"); }, "panelAbout"},
        {"settings: sign out", "InSetting", [](P& p) { p.Tap("btnLogout"); }, "panelLogout"},
        {"older menu", "InMenu", nullptr, ""},
        {"older menu: leaving", "InMenu", [](P& p) { p.Frames(1, true); }, "panelQuitInfo"},
        {"animals", "InCharacter", nullptr, ""},
    };
}

TEST_F(Contrast, EveryTextOnEveryScreenStandsOutFromWhatIsBehindIt) {
    std::ostringstream report;
    report << "screen | label | text | ratio (5th percentile) | pixels\n";
    for (const Screen& s : EveryScreen()) {
        SCOPED_TRACE(s.name);
        std::vector<Reading> readings = Measure(s);
        EXPECT_FALSE(readings.empty()) << "no text measured";
        double least = 1e9;
        for (const Reading& r : readings) {
            least = std::min(least, r.ratio);
            report << s.name << " | " << r.label << " | " << r.text.substr(0, 30) << " | " << r.ratio << " | "
                   << r.pixels << "\n";
            EXPECT_GE(r.ratio, kLeast) << r.label << " \"" << r.text << "\"";
        }
        report << s.name << " | (least) | | " << least << " |\n";
    }
    if (const char* path = std::getenv("HOPPER_CONTRAST_REPORT")) std::ofstream(path) << report.str();
}

}  // namespace

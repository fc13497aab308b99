// Every screen as a phone shows it, at the narrowest, a common and the widest phone width in portrait:
// the widgets a player sees (buttons, switches, labels as painted, pills and cards, pictures, the
// animals of a carousel) must not overlap one another nor run off the screen, every button must be
// at least 44 CSS pixels both ways and every label painted at 12 CSS pixels or more. Sizes are CSS
// pixels: the layout only scales with the device's pixel ratio. Whatever sits under a panel that
// catches every tap (a dimmed backdrop) is out of sight and out of reach, and not looked at.
// Set HOPPER_LAYOUT_REPORT=FILE for the list of every widget measured.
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

#include "replay/simulation/game_setup.h"
#include "engine/ads.h"
#include "engine/device_comfort.h"
#include "engine/game_services.h"
#include "engine/input.h"
#include "engine/mesh.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/font_file.h"
#include "content/screens_kit.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "screens/character_carousel.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::GameObject;
using engine::ui::RectTransform;

constexpr float kLeastTarget = 44.0f;  // CSS pixels, both ways
constexpr float kLeastLabel = 12.0f;   // CSS pixels
constexpr float kSlack = 1.0f;         // touching within a pixel is not overlapping

struct PhoneSize {
    int w, h;
};
const PhoneSize kSizes[] = {{320, 568}, {390, 844}, {430, 932}};

struct Box {
    glm::vec2 min{0.0f}, max{0.0f};
    glm::vec2 size() const { return max - min; }
};

// One thing on the screen a player sees.
struct Widget {
    enum class Kind { Target, Label, Panel, Picture, Animal } kind;
    GameObject* object = nullptr;
    Box box;
    std::string what;
};

class Player {
public:
    Player(engine::World& w, PhoneSize s) : world_(w), size_(s) {}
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
        glm::vec2 at{right ? 3.0f * size_.w / 4.0f : size_.w / 4.0f, size_.h / 2.0f};
        Step(at, false);
        Step({}, false, at);
    }
    // Shows (or hides) an object as the game does in a state a few frames of play cannot reach.
    void Show(const std::string& name, bool on = true) {
        GameObject* g = nullptr;
        world_.ForEachObject([&](GameObject& o) {
            if (!g && o.name() == name) g = &o;
        });
        ASSERT_NE(g, nullptr) << name;
        g->SetActive(on);
    }
    void Hide(const std::string& name) { Show(name, false); }
    void Step(std::optional<glm::vec2> press, bool escape, std::optional<glm::vec2> lift = {}) {
        engine::InputFrame f;
        f.screenWidth = size_.w;
        f.screenHeight = size_.h;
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

private:
    engine::World& world_;
    PhoneSize size_;
};

// One state of one screen, reached by a few steps of play; `shows` must be on screen then (so a way
// there that no longer leads there is noticed).
struct Screen {
    std::string name;
    std::string scene;
    std::function<void(Player&)> reach;
    std::string shows;
};

// Overlaps that are the look: the wheel's pointer dips into the wheel it points at.
const std::pair<const char*, const char*> kMeant[] = {{"pointer", "Circle"}};

std::vector<Screen> EveryScreen() {
    using P = Player;
    return {
        {"main menu: splash", "InMenuV2", nullptr, "panelSplash"},
        {"main menu", "InMenuV2", [](P& p) { p.Seconds(3.3f); }, "btnSelect"},
        {"main menu: between two animals", "InMenuV2",
         [](P& p) { p.Seconds(3.3f), p.Tap("btnNext"), p.Seconds(1.0f); }, "btnPrev"},
        // The hour's spin used: the countdown and the free-spin video offer show by the wheel.
        {"main menu: spin used", "InMenuV2",
         [](P& p) { p.Seconds(3.3f), p.Tap("btnNext"), p.Seconds(1.0f), p.Show("textTimer"), p.Show("btnReward"); },
         "btnReward"},
        {"main menu: a locked animal", "InMenuV2",
         [](P& p) { p.Seconds(3.3f), p.Tap("btnNext"), p.Seconds(1.0f), p.Tap("btnNext"), p.Seconds(1.0f); },
         "priceText"},
        {"main menu: animal info", "InMenuV2",
         [](P& p) { p.Seconds(3.3f), p.Tap("btnNext"), p.Seconds(1.0f), p.Show("panelInfoMisteryBox"); },
         "btnInfoClose"},
        {"main menu: leaving", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Frames(1, true); }, "btnYesExit"},
        {"main menu: free spin offer", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Show("panelSpinInfoFree"); },
         "btnYesSpinInfoFree"},
        {"main menu: no spins", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Show("panelSpinInfoTime"); },
         "btnCloseSpinInfoTime"},
        {"main menu: progress unreadable", "InMenuV2",
         [](P& p) { p.Seconds(3.3f), p.Show("panelProgressUnreadable"); }, "btnCloseProgressUnreadable"},
        {"main menu: mission", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Show("panelMission"); }, "panelMission"},
        {"leaderboard", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Tap("btnLeaderboard"), p.Frames(2); },
         "btnCloseLeaderboard"},
        {"achievements", "InMenuV2", [](P& p) { p.Seconds(3.3f), p.Tap("btnAchievement"), p.Frames(2); },
         "btnCloseAchievements"},
        {"video", "InMenuV2",
         [](P& p) {
             p.Seconds(3.3f), p.Show("btnReward"), p.Tap("btnReward"), p.Tap("btnYesSpinInfoFree"), p.Frames(2);
         },
         "panelAd"},
        // A newcomer's first run starts behind the tutorial card; its button puts it away.
        {"run: tutorial", "InGame", nullptr, "btnCloseInfoTutorial"},
        {"run: start", "InGame", [](P& p) { p.Tap("btnCloseInfoTutorial"); }, "btnPause"},
        {"run: playing", "InGame", [](P& p) { p.Tap("btnCloseInfoTutorial"), p.TapSide(true), p.Seconds(0.4f); },
         "btnPause"},
        {"run: controls flipped, a box opened", "InGame",
         [](P& p) {
             p.Tap("btnCloseInfoTutorial"), p.TapSide(true), p.Seconds(0.4f), p.Show("textControlsFlipped"),
                 p.Show("panelMysteryBox");
         },
         "panelMysteryBox"},
        {"run: paused", "InGame",
         [](P& p) { p.Tap("btnCloseInfoTutorial"), p.TapSide(true), p.Seconds(0.4f), p.Tap("btnPause"); },
         "btnResume"},
        {"run: game over", "InGame", [](P& p) { p.Tap("btnCloseInfoTutorial"), p.TapSide(true), p.Seconds(6.0f); },
         "btnRetry"},
        {"run: game over with the bonus offer", "InGame",
         [](P& p) {
             p.Tap("btnCloseInfoTutorial"), p.TapSide(true), p.Seconds(6.0f), p.Show("panelRewardGameOver"),
                 p.Frames(1);
         },
         "btnReward"},
        {"wheel", "InSpin", nullptr, "spinButton"},
        {"wheel: no spin", "InSpin", [](P& p) { p.Hide("spinButton"), p.Show("panelNoSpin"); }, "panelNoSpin"},
        {"wheel: prize", "InSpin", [](P& p) { p.Tap("spinButton"), p.Seconds(3.0f); }, "continueButton"},
        {"settings", "InSetting", nullptr, "toggleReducedMotion"},
        {"settings on a phone", "InSetting", [](P& p) { p.Show("haptics"), p.Frames(1); }, "toggleHaptics"},
        {"settings: about", "InSetting", [](P& p) { p.Tap("btnAbout"); }, "btnBackAbout"},
        {"settings: sign out", "InSetting", [](P& p) { p.Tap("btnLogout"); }, "btnYesLogout"},
        {"older menu", "InMenu", nullptr, "btnPlay"},
        {"older menu: leaving", "InMenu", [](P& p) { p.Frames(1, true); }, "btnYesQuitInfo"},
        {"animals", "InCharacter", nullptr, "btnSelect"},
        {"animals: between two", "InCharacter", [](P& p) { p.Tap("btnNext"), p.Seconds(1.0f); }, "btnBack"},
    };
}

bool Overlaps(const Box& a, const Box& b, glm::vec2* by = nullptr) {
    const glm::vec2 lo = glm::max(a.min, b.min), hi = glm::min(a.max, b.max);
    if (by) *by = hi - lo;
    return hi.x - lo.x > kSlack && hi.y - lo.y > kSlack;
}

bool Contains(const Box& outer, const Box& inner) {
    return inner.min.x >= outer.min.x - kSlack && inner.min.y >= outer.min.y - kSlack &&
           inner.max.x <= outer.max.x + kSlack && inner.max.y <= outer.max.y + kSlack;
}

// The announcement this widget belongs to, if any.
const GameObject* AnnouncementOf(const GameObject& g) {
    for (const engine::Transform* t = &g.transform(); t; t = t->parent())
        if (t->gameObject().GetComponent<hopper::content::kit::Announcement>()) return &t->gameObject();
    return nullptr;
}

bool Meant(const GameObject& a, const GameObject& b) {
    for (auto [x, y] : kMeant)
        if ((a.name() == x && b.name() == y) || (a.name() == y && b.name() == x)) return true;
    return false;
}

bool IsAncestor(const GameObject& a, const GameObject& b) {
    for (const engine::Transform* t = b.transform().parent(); t; t = t->parent())
        if (&t->gameObject() == &a) return true;
    return false;
}

// The nearest ancestor (or itself) turned about z: its subtree's rectangles are not where it paints them.
const GameObject* TurnedRoot(const GameObject& g) {
    const GameObject* found = nullptr;
    for (const engine::Transform* t = &g.transform(); t; t = t->parent())
        if (t->localEulerAngles().z != 0.0f) found = &t->gameObject();
    return found;
}

template <class T>
bool InsideA(const GameObject& g) {
    for (const engine::Transform* t = g.transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<T>()) return true;
    return false;
}

std::string PathOf(const GameObject& g) {
    std::string p = g.name();
    const engine::Transform* t = g.transform().parent();
    if (t) p = t->gameObject().name() + "/" + p;
    return p;
}

Box BoxOf(const RectTransform& r) {
    return {r.screenMin, r.screenMax};
}

// Where a label's letters are, not its rectangle: the text as fitted, placed by its alignment.
Box PaintedText(const engine::ui::Text& t, const RectTransform& r, float scale, float* px) {
    auto [size, shown] = engine::ui::UISystem::FitText(t, r.screenSize(), scale);
    *px = size;
    float wide = 0.0f;
    int lines = 0;
    std::istringstream in(shown);
    for (std::string line; std::getline(in, line); ++lines)
        wide = std::max(wide, engine::ui::UISystem::MeasureWidth(line, size));
    // A line is about 0.8 of the font size tall from baseline to cap, with the line spacing between.
    const float tall = size * (0.8f + t.lineSpacing * static_cast<float>(std::max(lines, 1) - 1));
    const glm::vec2 room = r.screenSize();
    glm::vec2 min = r.screenMin + (room - glm::vec2(wide, tall)) * t.alignment;
    return {min, min + glm::vec2(wide, tall)};
}

// The screen rectangle of every box of every mesh under `root`, as the camera shows it.
std::optional<Box> Projected(const GameObject& root, const engine::Camera& cam, PhoneSize s) {
    const glm::mat4 vp = cam.projectionMatrix() * cam.worldToCameraMatrix();
    Box out{glm::vec2(1e9f), glm::vec2(-1e9f)};
    bool any = false;
    std::function<void(const engine::Transform&)> walk = [&](const engine::Transform& t) {
        if (!t.gameObject().activeInHierarchy()) return;
        auto* mf = t.gameObject().GetComponent<engine::MeshFilter>();
        auto* mr = t.gameObject().GetComponent<engine::MeshRenderer>();
        if (mf && mf->mesh && mr && mr->enabled())
            for (const engine::VoxelBox& b : mf->mesh->boxes)
                for (int k = 0; k < 8; ++k) {
                    const glm::vec3 h = b.size * 0.5f;
                    const glm::vec3 corner =
                        b.center + glm::vec3(k & 1 ? h.x : -h.x, k & 2 ? h.y : -h.y, k & 4 ? h.z : -h.z);
                    glm::vec4 c = vp * (t.localToWorldMatrix() * glm::vec4(corner, 1.0f));
                    const glm::vec2 ndc = glm::vec2(c) / c.w;
                    const glm::vec2 px((ndc.x + 1.0f) * 0.5f * s.w, (ndc.y + 1.0f) * 0.5f * s.h);
                    out.min = glm::min(out.min, px);
                    out.max = glm::max(out.max, px);
                    any = true;
                }
        for (const engine::Transform* c : t.children()) walk(*c);
    };
    walk(root.transform());
    if (!any) return std::nullopt;
    // Only the part on the screen is seen.
    out.min = glm::max(out.min, glm::vec2(0.0f));
    out.max = glm::min(out.max, glm::vec2(s.w, s.h));
    if (out.max.x - out.min.x < 2.0f || out.max.y - out.min.y < 2.0f) return std::nullopt;
    return out;
}

class Layout : public ::testing::Test {
protected:
    void SetUp() override {
        font_ = platform::LoadDefaultFont();
        ASSERT_TRUE(font_);
    }

    // What a player sees of one screen at one size; the problems go to `faults`.
    void Look(const Screen& s, PhoneSize size, std::vector<std::string>& faults, std::ostream& report) {
        testsupport::TempDir data;
        std::ostringstream err;
        engine::World world;  // a new game on a new device: everything is set up in it
        std::shared_ptr<const engine::Font> f = font_;
        engine::ui::UISystem::SetMeasure(
            [f](const std::string& t, float px) { return f->MeasureText(t, px).width; });
        ASSERT_TRUE(hopper::replay::SetUpGame(data.str(), err)) << err.str();
        engine::Random::InitState(5);
        hopper::replay::SetUpWorld(world);
        Player player(world, size);
        engine::InputFrame first;
        first.screenWidth = size.w;
        first.screenHeight = size.h;
        engine::Input::SetFrame(first);
        world.LoadSceneImmediate(s.scene);
        player.Frames(2);
        if (s.reach) s.reach(player);
        engine::ui::UISystem::Layout(world);

        std::vector<Widget> seen = Widgets(world, size);
        const std::string where = s.name + " at " + std::to_string(size.w) + "x" + std::to_string(size.h);
        if (!s.shows.empty() && !engine::ui::UISystem::Locate(world, s.shows))
            faults.push_back(where + ": " + s.shows + " does not show: the way to this screen is lost");
        for (const Widget& w : seen)
            report << where << " | " << w.what << " | " << w.box.min.x << "," << w.box.min.y << " .. "
                   << w.box.max.x << "," << w.box.max.y << "\n";
        const Box screen{{0.0f, 0.0f}, {static_cast<float>(size.w), static_cast<float>(size.h)}};
        for (size_t i = 0; i < seen.size(); ++i) {
            const Widget& a = seen[i];
            if (a.kind != Widget::Kind::Animal &&
                (a.box.min.x < -kSlack || a.box.min.y < -kSlack || a.box.max.x > screen.max.x + kSlack ||
                 a.box.max.y > screen.max.y + kSlack))
                faults.push_back(where + ": " + a.what + " runs off the screen");
            for (size_t j = i + 1; j < seen.size(); ++j) {
                const Widget& b = seen[j];
                if (IsAncestor(*a.object, *b.object) || IsAncestor(*b.object, *a.object)) continue;
                if (a.kind == Widget::Kind::Animal && b.kind == Widget::Kind::Animal) continue;
                const GameObject* turned = TurnedRoot(*a.object);
                if (turned && turned == TurnedRoot(*b.object)) continue;
                // A picture or a label set on a card or a pill, wholly inside it, is on it.
                if ((a.kind == Widget::Kind::Panel && b.kind != Widget::Kind::Target && Contains(a.box, b.box)) ||
                    (b.kind == Widget::Kind::Panel && a.kind != Widget::Kind::Target && Contains(b.box, a.box)))
                    continue;
                // An announcement comes over the screen for a moment; only its own parts are its concern.
                if (AnnouncementOf(*a.object) != AnnouncementOf(*b.object)) continue;
                if (Meant(*a.object, *b.object)) continue;
                glm::vec2 by;
                if (Overlaps(a.box, b.box, &by))
                    faults.push_back(where + ": " + a.what + " and " + b.what + " overlap by " +
                                     std::to_string(static_cast<int>(std::round(by.x))) + " x " +
                                     std::to_string(static_cast<int>(std::round(by.y))) + " px");
            }
        }
        for (const Widget& w : seen) {
            if (w.kind == Widget::Kind::Target &&
                (w.box.size().x < kLeastTarget - 0.01f || w.box.size().y < kLeastTarget - 0.01f))
                faults.push_back(where + ": " + w.what + " is a target of only " +
                                 std::to_string(static_cast<int>(w.box.size().x)) + " x " +
                                 std::to_string(static_cast<int>(w.box.size().y)) + " px");
        }
        for (const std::string& small : smallLabels_) faults.push_back(where + ": " + small);
        smallLabels_.clear();
        world.ApplicationQuit();
        engine::Ads::SetService(nullptr);
        engine::Social::SetService(nullptr);
    }

    std::vector<Widget> Widgets(engine::World& world, PhoneSize size) {
        // Every object in painting order: canvases by their order, each depth first.
        std::vector<engine::ui::Canvas*> canvases = world.FindObjectsOfType<engine::ui::Canvas>();
        std::stable_sort(canvases.begin(), canvases.end(),
                         [](auto* a, auto* b) { return a->sortingOrder < b->sortingOrder; });
        std::vector<std::pair<GameObject*, float>> order;  // and its canvas's scale
        std::function<void(engine::Transform&, float)> walk = [&](engine::Transform& t, float scale) {
            if (!t.gameObject().activeInHierarchy()) return;
            order.push_back({&t.gameObject(), scale});
            for (engine::Transform* c : t.children()) walk(*c, scale);
        };
        for (auto* c : canvases)
            if (c->isActiveAndEnabled()) walk(c->transform(), c->scaleFactor);

        // A panel that covers the screen and catches every tap hides what was painted before it.
        const float screenArea = static_cast<float>(size.w) * static_cast<float>(size.h);
        size_t top = 0;
        for (size_t i = 0; i < order.size(); ++i) {
            GameObject& g = *order[i].first;
            auto* img = g.GetComponent<engine::ui::Image>();
            auto* r = g.GetComponent<RectTransform>();
            if (!img || !r || !img->isActiveAndEnabled() || !img->raycastTarget || img->color.a < 0.3f) continue;
            const Box b = BoxOf(*r);
            const glm::vec2 on = glm::min(b.max, glm::vec2(size.w, size.h)) - glm::max(b.min, glm::vec2(0.0f));
            if (on.x * on.y >= 0.95f * screenArea) top = i;
        }

        std::vector<Widget> out;
        for (size_t i = top; i < order.size(); ++i) {
            GameObject& g = *order[i].first;
            const float scale = order[i].second;
            auto* r = g.GetComponent<RectTransform>();
            if (!r) continue;
            const Box rect = BoxOf(*r);
            if (rect.size().x <= 0.0f || rect.size().y <= 0.0f) continue;
            const bool inButton = InsideA<engine::ui::Selectable>(g);
            if (auto* sel = g.GetComponent<engine::ui::Selectable>(); sel && sel->isActiveAndEnabled()) {
                out.push_back({Widget::Kind::Target, &g, rect, "button " + PathOf(g)});
                continue;
            }
            if (auto* t = g.GetComponent<engine::ui::Text>();
                t && t->isActiveAndEnabled() && !t->followParentText && !t->behindParent && !t->text.empty() &&
                t->color.a > 0.05f) {
                float px = 0.0f;
                const Box painted = PaintedText(*t, *r, scale, &px);
                if (px < kLeastLabel - 0.01f)
                    smallLabels_.push_back("label " + PathOf(g) + " \"" + t->text.substr(0, 24) + "\" is painted at " +
                                           std::to_string(px).substr(0, 4) + " px");
                if (!inButton) out.push_back({Widget::Kind::Label, &g, painted, "label " + PathOf(g)});
                continue;
            }
            auto* img = g.GetComponent<engine::ui::Image>();
            if (!img || !img->isActiveAndEnabled() || img->color.a < 0.05f || inButton) continue;
            if (g.name() == "glow" || g.name() == "backdrop") continue;  // light and sky, meant to lie under
            const glm::vec2 on = rect.size();
            if (on.x * on.y >= 0.6f * screenArea) continue;  // a veil or a stage, not a widget
            out.push_back({img->sprite ? Widget::Kind::Picture : Widget::Kind::Panel, &g, rect,
                           (img->sprite ? "picture " : "panel ") + PathOf(g)});
        }

        // The animals of a carousel stand in the 3-D view under the widgets, unless a panel covers it.
        if (top == 0)
            if (auto* carousel = world.FindObjectOfType<hopper::CharacterCarousel>())
                if (engine::Camera* cam = engine::Camera::main(); cam && carousel->parentObject)
                    for (engine::Transform* figure : carousel->parentObject->transform().children())
                        if (auto box = Projected(figure->gameObject(), *cam, size))
                            out.push_back({Widget::Kind::Animal, &figure->gameObject(), *box,
                                           "animal " + figure->gameObject().name()});
        return out;
    }

    std::shared_ptr<engine::Font> font_;
    std::vector<std::string> smallLabels_;
};

TEST_F(Layout, NoWidgetOverlapsAnotherOrTheEdgeAndEveryTargetAndLabelIsBigEnough) {
    std::ostringstream report;
    std::vector<std::string> faults;
    for (const Screen& s : EveryScreen())
        for (PhoneSize size : kSizes) {
            SCOPED_TRACE(s.name);
            Look(s, size, faults, report);
        }
    for (const std::string& f : faults) ADD_FAILURE() << f;
    if (const char* path = std::getenv("HOPPER_LAYOUT_REPORT")) std::ofstream(path) << report.str();
}

}  // namespace

// Colour is never the only clue: every trap and every hazard, drawn on the grass as the game's camera
// sees it, must stay apart from the grass and from every other one for a player who sees no red,
// no green or no blue (protanopia, deuteranopia, tritanopia, by the Machado, Oliveira and Fernandes
// 2009 matrices at full severity), and in plain grey. The picture of each is compared pixel for
// pixel with the bare grass and with each other's (the same camera, the same cell), over the
// pixels where either one differs from the grass: the mean CIE 1976 colour difference there,
// after the simulation, must be at least kLeast. In grey that difference is lightness alone, so
// what keeps two things apart there is their shape and pattern (which pixels are light or dark),
// or a plain difference of lightness.
// Set HOPPER_CVD_SHOTS=DIR for the pictures, one sheet per way of seeing, and the table of figures.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "content/camera_content.h"
#include "content/hazard_content.h"
#include "content/templates.h"
#include "content/world_content.h"
#include "engine/ads.h"
#include "engine/game_services.h"
#include "engine/input.h"
#include "engine/prefs.h"
#include "engine/random.h"
#include "engine/world.h"
#include "hazards/enemy.h"
#include "platform/gl_renderer.h"
#include "platform/glfw_window.h"
#include "platform/scene_renderer.h"
#include "profile/cipher_config.h"
#include "profile/crypto.h"
#include "profile/helper.h"
#include "replay/simulation/game_setup.h"

namespace {

constexpr int kW = 540, kH = 960;
constexpr double kLeast = 15.0;  // mean CIE76 difference; about 2.3 is just noticeable

using Mat = std::array<std::array<double, 3>, 3>;

struct Vision {
    const char* name;
    Mat m;  // on linear RGB
    bool grey = false;
};
const Vision kVisions[] = {
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
    {"greyscale", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, true},
};

double Linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Encoded(double c) {
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

struct Lab {
    double L = 0, a = 0, b = 0;
};

// One pixel as that eye sees it: linear RGB after the simulation, then CIELAB (D65).
struct Seen {
    double r, g, b;
    Lab lab;
};
Seen See(const uint8_t* px, const Vision& v) {
    const double lin[3] = {Linear(px[0] / 255.0), Linear(px[1] / 255.0), Linear(px[2] / 255.0)};
    double o[3];
    for (int i = 0; i < 3; ++i)
        o[i] = std::clamp(v.m[i][0] * lin[0] + v.m[i][1] * lin[1] + v.m[i][2] * lin[2], 0.0, 1.0);
    if (v.grey) o[0] = o[1] = o[2] = 0.2126 * o[0] + 0.7152 * o[1] + 0.0722 * o[2];
    const double X = (0.4124 * o[0] + 0.3576 * o[1] + 0.1805 * o[2]) / 0.95047;
    const double Y = 0.2126 * o[0] + 0.7152 * o[1] + 0.0722 * o[2];
    const double Z = (0.0193 * o[0] + 0.1192 * o[1] + 0.9505 * o[2]) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
    Seen s{o[0], o[1], o[2], {}};
    s.lab = {116.0 * f(Y) - 16.0, 500.0 * (f(X) - f(Y)), 200.0 * (f(Y) - f(Z))};
    if (v.grey) s.lab.a = s.lab.b = 0.0;
    return s;
}
double DeltaE(const Lab& p, const Lab& q) {
    return std::sqrt((p.L - q.L) * (p.L - q.L) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

// A hazard of the board, as it stands on its cell.
struct Item {
    std::string name;
    std::string kind;  // what it does to the player: things of one kind need not be told apart
    const char* tile = nullptr;     // a trap is a tile in the grass's place
    const char* standing = nullptr;  // a vehicle stands on the grass
    bool spikesUp = false;
    bool gap = false;  // no cell at all: the sea shows through
};
std::vector<Item> Items() {
    using namespace hopper::content;
    return {
        {"spikes, down", "spikes", kTrapSpike},
        {"spikes, up", "spikes", kTrapSpike, nullptr, true},
        {"mud", "mud", kTrapMud},
        {"tnt", "tnt", kTrapTnt},
        {"lava", "lava", kTrapLava},
        {"inverse tile", "inverse", kTrapInverse},
        {"car", "vehicle", nullptr, kEnemyCar},
        {"truck", "vehicle", nullptr, kEnemyTruck},
        {"bus", "vehicle", nullptr, kEnemyBus},
        {"the sea (no cell)", "sea", nullptr, nullptr, false, true},
    };
}

constexpr int kCell = 4;  // the hazard's cell (x = z), in the middle of the view

class ColourVision : public ::testing::Test {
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
        std::ostringstream err;
        ASSERT_TRUE(hopper::replay::SetUpGameInMemory(err)) << err.str();
    }

    // The grass around the hazard's cell (or the bare grass with `item` null), drawn still.
    std::vector<uint8_t> Draw(const Item* item) {
        using namespace hopper::content;
        engine::World world;  // a game of its own over the platform and data set up once
        hopper::replay::UseFreshProfileInMemory();
        engine::Random::InitState(3);
        hopper::replay::SetUpWorldWithoutUi(world);
        engine::InputFrame f;
        f.screenWidth = kW;
        f.screenHeight = kH;
        engine::Input::SetFrame(f);
        world.BeginBuild();
        AddCameraRig(world, glm::vec3(0.0f));
        world.EndBuild();
        auto put = [&](const char* name, int x, int z) -> engine::GameObject& {
            return world.Instantiate(*Find(name), glm::vec3(x, 0, z), glm::quat(1, 0, 0, 0));
        };
        for (int x = 0; x <= 2 * kCell; ++x)
            for (int z = 0; z <= 2 * kCell; ++z) {
                const bool here = x == kCell && z == kCell;
                if (here && item && (item->tile || item->gap)) {
                    if (item->tile) put(item->tile, x, z);
                    continue;
                }
                put((x + z) % 2 ? kLandSafeB : kLandSafeA, x, z);
            }
        if (item && item->standing) {
            engine::GameObject& v = put(item->standing, kCell, kCell);
            // Parked: it stays on its cell for the picture.
            if (auto* e = v.GetComponentInChildren<hopper::Enemy>(true)) e->SetEnabled(false);
        }
        world.Frame(1.0 / 60.0);
        engine::Time::SetTimeScale(0.0f);  // nothing moves on from here
        if (item && item->spikesUp)
            world.ForEachObject([](engine::GameObject& g) {
                if (g.name() == "spike") g.transform().SetLocalPosition(glm::vec3(0, 1, 0));
            });
        world.Frame(1.0 / 60.0);
        renderer_->Render(world, kW, kH);
        std::vector<uint8_t> px = platform::ReadPixelsTopDown(kW, kH);
        engine::Time::SetTimeScale(1.0f);
        world.ApplicationQuit();
        return px;
    }

    std::unique_ptr<platform::GlfwWindow> window_;
    std::unique_ptr<platform::SceneRenderer> renderer_;
};

// Pixels where the picture is not the bare grass's.
std::vector<bool> Footprint(const std::vector<uint8_t>& a, const std::vector<uint8_t>& grass) {
    std::vector<bool> m(static_cast<size_t>(kW) * kH);
    for (size_t i = 0; i < m.size(); ++i) {
        int d = 0;
        for (int k = 0; k < 3; ++k) d += std::abs(int(a[i * 4 + k]) - int(grass[i * 4 + k]));
        m[i] = d > 24;
    }
    return m;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const std::vector<bool>& where,
                      const Vision& v, int* pixels) {
    double sum = 0.0;
    int n = 0;
    for (size_t i = 0; i < where.size(); ++i) {
        if (!where[i]) continue;
        sum += DeltaE(See(&a[i * 4], v).lab, See(&b[i * 4], v).lab);
        ++n;
    }
    *pixels = n;
    return n ? sum / n : 0.0;
}

TEST_F(ColourVision, EveryHazardStandsApartFromTheGrassAndFromEachOtherInEveryWayOfSeeing) {
    const std::vector<Item> items = Items();
    const std::vector<uint8_t> grass = Draw(nullptr);
    std::vector<std::vector<uint8_t>> shots;
    std::vector<std::vector<bool>> feet;
    for (const Item& it : items) {
        shots.push_back(Draw(&it));
        feet.push_back(Footprint(shots.back(), grass));
    }
    std::ostringstream table;
    table << "way of seeing | a | b | mean difference | pixels\n";
    for (const Vision& v : kVisions) {
        for (size_t i = 0; i < items.size(); ++i) {
            int n = 0;
            const double d = MeanDifference(shots[i], grass, feet[i], v, &n);
            table << v.name << " | " << items[i].name << " | grass | " << d << " | " << n << "\n";
            EXPECT_GT(n, 400) << items[i].name << " hardly shows";
            EXPECT_GE(d, kLeast) << items[i].name << " against the grass, " << v.name;
            for (size_t j = i + 1; j < items.size(); ++j) {
                if (items[i].kind == items[j].kind) continue;
                std::vector<bool> either(feet[i].size());
                for (size_t k = 0; k < either.size(); ++k) either[k] = feet[i][k] || feet[j][k];
                const double dij = MeanDifference(shots[i], shots[j], either, v, &n);
                table << v.name << " | " << items[i].name << " | " << items[j].name << " | " << dij << " | " << n
                      << "\n";
                EXPECT_GE(dij, kLeast) << items[i].name << " against " << items[j].name << ", " << v.name;
            }
        }
    }
    if (const char* dir = std::getenv("HOPPER_CVD_SHOTS")) {
        std::ofstream(std::string(dir) + "/colour_vision.txt") << table.str();
        // One sheet per way of seeing: the bare grass then each hazard, cut round where they stand
        // and drawn twice the size.
        int minX = kW, minY = kH, maxX = 0, maxY = 0;
        for (const auto& f : feet)
            for (size_t k = 0; k < f.size(); ++k)
                if (f[k]) {
                    const int x = static_cast<int>(k % kW), y = static_cast<int>(k / kW);
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
                }
        const int side = std::max(maxX - minX, maxY - minY) + 40;
        const int x0 = std::clamp((minX + maxX) / 2 - side / 2, 0, kW - side);
        const int y0 = std::clamp((minY + maxY) / 2 - side / 2, 0, kH - side);
        const int cw = side * 2, ch = side * 2;
        const int cols = 6, rows = static_cast<int>((items.size() + 1 + cols - 1) / cols);
        for (const Vision& v : kVisions) {
            std::vector<uint8_t> sheet(static_cast<size_t>(cols * cw) * rows * ch * 3, 255);
            for (size_t k = 0; k <= items.size(); ++k) {
                const std::vector<uint8_t>& src = k == 0 ? grass : shots[k - 1];
                const int ox = static_cast<int>(k % cols) * cw, oy = static_cast<int>(k / cols) * ch;
                for (int y = 0; y < ch; ++y)
                    for (int x = 0; x < cw; ++x) {
                        const Seen s = See(&src[(static_cast<size_t>(y0 + y / 2) * kW + x0 + x / 2) * 4], v);
                        uint8_t* out = &sheet[(static_cast<size_t>(oy + y) * cols * cw + ox + x) * 3];
                        out[0] = static_cast<uint8_t>(std::lround(Encoded(s.r) * 255));
                        out[1] = static_cast<uint8_t>(std::lround(Encoded(s.g) * 255));
                        out[2] = static_cast<uint8_t>(std::lround(Encoded(s.b) * 255));
                    }
            }
            const std::string path = std::string(dir) + "/colour_vision_" + v.name + ".png";
            stbi_write_png(path.c_str(), cols * cw, rows * ch, 3, sheet.data(), cols * cw * 3);
        }
    }
}

}  // namespace

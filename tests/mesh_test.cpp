/*
 * Loads the game's real models file and checks each model group against the geometry the board
 * relies on: a cell one unit wide, centred on the origin, with the ground at y = 0. The second
 * half feeds small inline texts and broken fixture files to the loader and checks what it expands,
 * merges or refuses. ModelLibrary is static state shared by all of these tests, so each one starts
 * from Clear() and loads only what it needs. Meshes come back by name through Get, and Names() or
 * NamesWith picks the group to loop over.
 */
#include "engine/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/vector_relational.hpp>
#include <ostream>
#include <string>
#include <vector>

using engine::MeshPtr;
using engine::ModelLibrary;

namespace {

const std::string kModels = std::string(HOPPER_ASSET_DIR) + "/data/models.json";
const std::string kFixtures = std::string(HOPPER_FIXTURE_DIR) + "/models/";
// Absorbs float rounding where a bound is the sum of a centre and half a size.
constexpr float kEps = 1e-5f;

// Searching backwards from position 0 leaves only one place to match, so the rest of the string is
// never scanned.
bool startsWith(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

class ShippedModels : public ::testing::Test {
protected:
    void SetUp() override {
        ModelLibrary::Clear();
        std::string error;
        // A fatal failure in SetUp makes gtest skip the test body, so no test dereferences meshes
        // from a failed load.
        ASSERT_TRUE(ModelLibrary::LoadFile(kModels, &error)) << error;
    }
    void TearDown() override { ModelLibrary::Clear(); }

    // Returns an empty list when nothing matches, and a loop over that passes without checking
    // anything. Tests that depend on a group being there check its size first or lean on the list
    // in HoldEveryModelTheGameAsksFor.
    static std::vector<std::string> NamesWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& n : ModelLibrary::Names())
            if (startsWith(n, prefix)) out.push_back(n);
        return out;
    }
};

}  // namespace

TEST_F(ShippedModels, HoldEveryModelTheGameAsksFor) {
    const char* needed[] = {
        "land_safe_a", "land_safe_b", "land_safe_c", "land_ice_left", "land_ice_right", "land_road_left",
        "land_road_right", "land_water", "tree_pine", "tree_block", "tree_round", "obstacle_rock",
        "obstacle_crate", "trap_spike", "trap_spike_spikes", "trap_mud", "trap_tnt", "trap_lava",
        "trap_inverse", "mark_inverse", "pickup_coin", "pickup_armor", "fx_armor_shield", "fx_dust",
        "fx_spark", "bird_small", "bird_eagle", "enemy_car", "enemy_truck", "enemy_bus",
        // one character for each animal of the achievements
        "animal_pig", "animal_horse", "animal_cat", "animal_mammoth", "animal_panda", "animal_pigeon",
        "animal_ladybug", "animal_gorilla", "animal_walrus", "animal_chicken", "animal_pinguin",
        "animal_snail", "animal_cow", "animal_baby_duck", "animal_hippo", "animal_goat", "animal_eagle",
        "animal_elephant", "animal_hog", "animal_turtle", "animal_mallard"};
    for (const char* name : needed) {
        const MeshPtr mesh = ModelLibrary::Get(name);
        // Stops at the first absent model, since the next lines dereference the mesh.
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_EQ(mesh->name, name);
        EXPECT_FALSE(mesh->boxes.empty()) << name;
    }
    // The loop proves that the 21 listed animals exist; this count proves there are no others.
    // Adding an animal means extending both the list and the number.
    EXPECT_EQ(NamesWith("animal_").size(), 21u);
    // An unknown name gives null, not a substitute mesh.
    EXPECT_EQ(ModelLibrary::Get("animal_unicorn"), nullptr);
}

TEST_F(ShippedModels, LandTilesHaveTheirTopAtZeroInsideTheirCell) {
    const auto land = NamesWith("land_");
    // Eight is the number of land tiles listed in the first test; further variants are welcome.
    ASSERT_GE(land.size(), 8u);
    for (const auto& name : land) {
        const MeshPtr m = ModelLibrary::Get(name);
        EXPECT_NEAR(m->boundsMax.y, 0.0f, kEps) << name;
        EXPECT_LT(m->boundsMin.y, -0.2f) << name << " should read as a slab";
        // Only an upper limit on the footprint: a land tile may be narrower than its cell, unlike
        // the cells in the next test, which must reach all four edges.
        EXPECT_GE(m->boundsMin.x, -0.5f - kEps) << name;
        EXPECT_LE(m->boundsMax.x, 0.5f + kEps) << name;
        EXPECT_GE(m->boundsMin.z, -0.5f - kEps) << name;
        EXPECT_LE(m->boundsMax.z, 0.5f + kEps) << name;
    }
}

// Trees, obstacles and traps are whole cells: they bring their own tile, flush with the land around.
TEST_F(ShippedModels, CellsWithThingsOnThemFillTheirCell) {
    std::vector<std::string> cells;
    for (const char* prefix : {"tree_", "obstacle_", "trap_"})
        for (const auto& n : NamesWith(prefix)) cells.push_back(n);
    // The "trap_" prefix picks this one up too, and its bounds would fail the edge checks below.
    std::erase(cells, "trap_spike_spikes");  // the moving part, not a cell
    // Three trees, two obstacles and five traps. A new model under one of these prefixes has to be
    // counted here.
    ASSERT_EQ(cells.size(), 3u + 2u + 5u);
    for (const auto& name : cells) {
        const MeshPtr m = ModelLibrary::Get(name);
        EXPECT_NEAR(m->boundsMin.x, -0.5f, kEps) << name;
        EXPECT_NEAR(m->boundsMax.x, 0.5f, kEps) << name;
        EXPECT_NEAR(m->boundsMin.z, -0.5f, kEps) << name;
        EXPECT_NEAR(m->boundsMax.z, 0.5f, kEps) << name;
        EXPECT_LT(m->boundsMin.y, -0.2f) << name;
        // Something of it is the ground at y = 0 across the middle of the cell, where the player lands.
        bool ground = false;
        // One box is enough. A box centred at y = -0.25 and 0.5 high has its top at -0.25 + 0.25 =
        // 0 and counts if it is at least 0.8 wide both ways; small props and deep layers do not.
        for (const auto& b : m->boxes)
            ground = ground ||
                     (std::abs(b.center.y + b.size.y * 0.5f) < 0.02f && b.size.x >= 0.8f && b.size.z >= 0.8f);
        EXPECT_TRUE(ground) << name;
    }
}

TEST_F(ShippedModels, CharactersStandOnTheGroundInsideTheCharacterBox) {
    for (const auto& name : NamesWith("animal_")) {
        const MeshPtr m = ModelLibrary::Get(name);
        EXPECT_NEAR(m->boundsMin.y, 0.0f, kEps) << name << " must stand on y = 0";
        // Together with the limits below this is a box 0.8 by 0.8 and 0.9 high. The armor bubble
        // test repeats these numbers, so change them together.
        EXPECT_LE(m->boundsMax.y, 0.9f + kEps) << name;
        EXPECT_GE(m->boundsMin.x, -0.4f - kEps) << name;
        EXPECT_LE(m->boundsMax.x, 0.4f + kEps) << name;
        EXPECT_GE(m->boundsMin.z, -0.4f - kEps) << name;
        EXPECT_LE(m->boundsMax.z, 0.4f + kEps) << name;
        for (const auto& b : m->boxes) EXPECT_EQ(b.color.a, 1.0f) << name << ": characters are opaque";
    }
}

TEST_F(ShippedModels, EnemiesStandOnTheRoadWithinOneCellAlongTheirWay) {
    for (const auto& name : NamesWith("enemy_")) {
        const MeshPtr m = ModelLibrary::Get(name);
        EXPECT_NEAR(m->boundsMin.y, 0.0f, kEps) << name;
        // The length is measured as a difference, so the model need not be centred on z.
        EXPECT_LE(m->boundsMax.z - m->boundsMin.z, 0.95f + kEps) << name;
        EXPECT_LE(m->boundsMax.x - m->boundsMin.x, 0.9f) << name;
        // Faces +z: longer along its way than across it.
        EXPECT_GT(m->boundsMax.z - m->boundsMin.z, m->boundsMax.x - m->boundsMin.x) << name;
    }
}

TEST_F(ShippedModels, PickupsHoverAndTheArmorBubbleWrapsACharacter) {
    for (const auto& name : NamesWith("pickup_")) {
        const MeshPtr m = ModelLibrary::Get(name);
        EXPECT_GT(m->boundsMin.y, 0.1f) << name;
        EXPECT_LE(m->boundsMax.x - m->boundsMin.x, 0.6f) << name;
    }
    const MeshPtr bubble = ModelLibrary::Get("fx_armor_shield");
    // The bubble has to reach the limits set for characters above: 0.9 high and 0.4 out from the
    // middle.
    EXPECT_GE(bubble->boundsMax.y, 0.9f);
    EXPECT_LE(bubble->boundsMin.x, -0.4f);
    EXPECT_GE(bubble->boundsMax.z, 0.4f);
    // Every box must be translucent, or it would hide the character inside.
    for (const auto& b : bubble->boxes) EXPECT_LT(b.color.a, 1.0f);
}

TEST_F(ShippedModels, SpikesHideInTheirPlateAndRiseOutOfIt) {
    const MeshPtr plate = ModelLibrary::Get("trap_spike");
    const MeshPtr spikes = ModelLibrary::Get("trap_spike_spikes");
    ASSERT_TRUE(plate && spikes);
    EXPECT_NEAR(plate->boundsMax.y, 0.0f, kEps);
    // Down (local y 0): entirely inside the plate's body.
    EXPECT_LT(spikes->boundsMax.y, 0.0f);
    // The spikes' bottom is held within 0.02 of y = -1 further down, so this makes the plate's
    // body reach down to at least -0.98.
    EXPECT_GE(spikes->boundsMin.y, plate->boundsMin.y);
    EXPECT_GE(spikes->boundsMin.x, plate->boundsMin.x);
    EXPECT_LE(spikes->boundsMax.x, plate->boundsMax.x);
    // Up (risen by one unit): they start at the plate and stand tall.
    EXPECT_NEAR(spikes->boundsMin.y + 1.0f, 0.0f, 0.02f);
    // At rest the tips therefore lie between -0.4 and 0: hidden when down, more than 0.6 above the
    // ground when up.
    EXPECT_GT(spikes->boundsMax.y + 1.0f, 0.6f);
}

// Two differently coloured faces in one plane, facing the same way, flicker as the depth test
// picks one or the other. Faces looking down are never seen from the game's cameras.
TEST_F(ShippedModels, NoTwoColoursFightOverOneFace) {
    for (const auto& name : ModelLibrary::Names()) {
        const auto& boxes = ModelLibrary::Get(name)->boxes;
        for (size_t i = 0; i < boxes.size(); ++i) {
            // Starting at i + 1 visits each pair once and never compares a box with itself.
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const auto &a = boxes[i], &b = boxes[j];
                // Equal colours cannot flicker visibly, so such boxes may share a plane. Alpha
                // takes part in the comparison, and one step of an 8-bit channel, about 0.004, is
                // well above the tolerance.
                if (glm::all(glm::lessThan(glm::abs(a.color - b.color), glm::vec4(1e-4f)))) continue;
                for (int axis = 0; axis < 3; ++axis) {
                    // Both boxes are taken on the same side, so only faces that look the same way
                    // are compared. One box resting against another, right face to left face, is
                    // fine.
                    for (float side : {-1.0f, 1.0f}) {
                        if (axis == 1 && side < 0) continue;
                        // The plane of the face: centre 0.2 and size 0.1 on the plus side give 0.2
                        // + 0.05 = 0.25.
                        const float pa = a.center[axis] + side * a.size[axis] * 0.5f;
                        const float pb = b.center[axis] + side * b.size[axis] * 0.5f;
                        if (std::abs(pa - pb) > 1e-5f) continue;
                        bool overlap = true;
                        // Coplanar faces clash only if their rectangles overlap on both remaining
                        // axes.
                        for (int o = 0; o < 3; ++o) {
                            if (o == axis) continue;
                            const float lo =
                                std::max(a.center[o] - a.size[o] * 0.5f, b.center[o] - b.size[o] * 0.5f);
                            const float hi =
                                std::min(a.center[o] + a.size[o] * 0.5f, b.center[o] + b.size[o] * 0.5f);
                            // Touching edges do not count: spans -0.5 to 0 and 0 to 0.5 give hi -
                            // lo = 0. A gap gives a negative value.
                            overlap = overlap && hi - lo > 1e-5f;
                        }
                        EXPECT_FALSE(overlap)
                            << name << ": boxes " << i << " and " << j << " share a face on axis "
                            << "xyz"[axis] << (side > 0 ? "+" : "-");
                    }
                }
            }
        }
    }
}

TEST(ModelLibrary, ExpandsPaletteMirrorsAndUses) {
    ModelLibrary::Clear();
    // The leg lies off both mirror planes, so "xz" turns it into four boxes. The head is centred
    // on x = 0, where its mirror image would be itself.
    const std::string text = R"({
      "palette": { "pink": "#ff000080" },
      "models": {
        "tile": { "boxes": [ { "c": [0, -0.25, 0], "s": [1, 0.5, 1], "rgb": "#00ff00" } ] },
        "pig": { "use": ["tile"], "boxes": [
          { "c": [0.2, 0.1, 0.3], "s": [0.1, 0.2, 0.1], "rgb": "pink", "mirror": "xz" },
          { "c": [0, 0.5, 0], "s": [0.2, 0.2, 0.2], "rgb": "pink", "a": 1, "mirror": "x", "_note": "on the plane" } ] }
      } })";
    std::string error;
    ASSERT_TRUE(ModelLibrary::LoadText(text, "inline", &error)) << error;
    const MeshPtr pig = ModelLibrary::Get("pig");
    ASSERT_NE(pig, nullptr);
    // The order matters to the indices below: boxes of used models come first, then the model's
    // own, so 0 is the tile, 1 to 4 are legs and 5 is the head.
    ASSERT_EQ(pig->boxes.size(), 1u + 4u + 1u);  // the tile, four legs, one head
    EXPECT_EQ(pig->boxes[0].color, glm::vec4(0, 1, 0, 1));
    // The palette colour ends in 80 hex, which is 128 of 255.
    EXPECT_NEAR(pig->boxes[1].color.a, 128.0f / 255.0f, 1e-6f);
    // The box's own "a" wins over the alpha of the palette colour.
    EXPECT_EQ(pig->boxes[5].color.a, 1.0f);
    // The bounds cover the used tile as well: its centre -0.25 less half of 0.5 gives y = -0.5.
    // The top comes from the head, 0.5 + 0.1 = 0.6.
    EXPECT_EQ(pig->boundsMin, glm::vec3(-0.5f, -0.5f, -0.5f));
    EXPECT_NEAR(pig->boundsMax.y, 0.6f, 1e-6f);
    EXPECT_NEAR(pig->boundsMax.z, 0.5f, 1e-6f);
    // This corner exists only if the two mirrors are combined, and must appear once. Exact
    // comparison works because mirroring just flips the sign.
    int legsAtMinusXMinusZ = 0;
    for (const auto& b : pig->boxes)
        if (b.center == glm::vec3(-0.2f, 0.1f, -0.3f)) ++legsAtMinusXMinusZ;
    EXPECT_EQ(legsAtMinusXMinusZ, 1);
    ModelLibrary::Clear();
}

struct BadFile {
    const char* file;
    std::vector<const char*> mentions;  // besides the file's path
};
// gtest finds this by argument-dependent lookup, so it must stay in BadFile's namespace; without
// it a failing case would be printed as raw bytes.
void PrintTo(const BadFile& b, std::ostream* os) {
    *os << b.file;
}

class ModelLibraryRejects : public ::testing::TestWithParam<BadFile> {};

TEST_P(ModelLibraryRejects, NamingFileModelAndFieldAndKeepingWhatWasLoaded) {
    ModelLibrary::Clear();
    std::string error;
    ASSERT_TRUE(ModelLibrary::LoadText(
        R"({"models": {"keep": {"boxes": [{"c": [0,0,0], "s": [1,1,1], "rgb": "#123456"}]}}})", "earlier",
        &error));
    // Held so that the end of the test can compare pointers: an equal mesh rebuilt under the same
    // name would not pass.
    const MeshPtr kept = ModelLibrary::Get("keep");

    const std::string path = kFixtures + GetParam().file;
    EXPECT_FALSE(ModelLibrary::LoadFile(path, &error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    for (const char* m : GetParam().mentions)
        EXPECT_NE(error.find(m), std::string::npos) << error << "\nlacks " << m;

    // Nothing of the broken file, everything from before.
    EXPECT_EQ(ModelLibrary::Names(), std::vector<std::string>{"keep"});
    EXPECT_EQ(ModelLibrary::Get("keep"), kept);
    EXPECT_FALSE(ModelLibrary::LoadFile(path, nullptr));  // no message wanted: still no crash
    ModelLibrary::Clear();
}

// Each case lists fragments that must all appear in the message, so rewording an error in the
// loader means updating them. The last case relies on no fixture having that name.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ModelLibraryRejects,
    ::testing::Values(BadFile{"bad_colour.json", {"model 'pig'", "box 0", "field 'rgb'", "#ffzz00"}},
                      BadFile{"missing_size.json", {"model 'pig'", "box 1", "field 's'", "missing"}},
                      BadFile{"negative_size.json", {"model 'pig'", "box 0", "field 's'", "greater than 0"}},
                      BadFile{"box_not_object.json", {"model 'pig'", "box 1", "object"}},
                      BadFile{"model_not_object.json", {"model 'pig'", "object"}},
                      BadFile{"unknown_palette.json", {"model 'pig'", "field 'rgb'", "pinkk"}},
                      BadFile{"unknown_use.json", {"model 'pig'", "field 'use'", "'tile'"}},
                      BadFile{"typo_field.json", {"model 'pig'", "field 'size'", "unknown"}},
                      BadFile{"broken_json.json", {"not valid JSON"}},
                      BadFile{"no_such_file.json", {"no such file"}}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in these names, so the extension is
        // cut off: "bad_colour.json" becomes "bad_colour".
        std::string n = info.param.file;
        return n.substr(0, n.find('.'));
    });

TEST(ModelLibrary, RejectsUsesThatLoop) {
    ModelLibrary::Clear();
    std::string error;
    const std::string text = R"({"models": {
        "a": {"use": ["b"]},
        "b": {"use": ["a"], "boxes": [{"c": [0,0,0], "s": [1,1,1], "rgb": "#ffffff"}]}}})";
    EXPECT_FALSE(ModelLibrary::LoadText(text, "loop.json", &error));
    EXPECT_NE(error.find("loop.json"), std::string::npos) << error;
    EXPECT_NE(error.find("field 'use'"), std::string::npos) << error;
    // Although "b" has a box of its own, it is not kept either: a text loads as a whole or not at
    // all.
    EXPECT_TRUE(ModelLibrary::Names().empty());
}

TEST(ModelLibrary, ALaterFileReplacesModelsOfTheSameName) {
    ModelLibrary::Clear();
    std::string error;
    ASSERT_TRUE(ModelLibrary::LoadText(
        R"({"models": {"pig": {"boxes": [{"c": [0,0,0], "s": [1,1,1], "rgb": "#ff0000"}]}}})", "one",
        &error));
    ASSERT_TRUE(ModelLibrary::LoadText(
        R"({"models": {"pig": {"boxes": [{"c": [0,0,0], "s": [1,1,1], "rgb": "#0000ff"}]},
                                                     "cow": {"boxes": [{"c": [0,0,0], "s": [1,1,1], "rgb": "#ffffff"}]}}})",
        "two", &error));
    // Names come back sorted, not in load order: "cow" arrived last yet stands first. It also
    // shows that a second load adds to the library instead of emptying it.
    EXPECT_EQ(ModelLibrary::Names(), (std::vector<std::string>{"cow", "pig"}));
    // Blue is from the second text. Six hex digits without "a" give alpha 1.
    EXPECT_EQ(ModelLibrary::Get("pig")->boxes[0].color, glm::vec4(0, 0, 1, 1));
    ModelLibrary::Clear();
    EXPECT_EQ(ModelLibrary::Get("pig"), nullptr);
}

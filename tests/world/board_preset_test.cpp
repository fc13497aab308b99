// The board's authored data: the preset and the scene values load whole or not at all, and every
// problem names the file and the field.
#include "world/board_preset.h"

#include <gtest/gtest.h>

#include "content/templates.h"
#include "content/world_content.h"
#include "engine/log.h"
#include "tests/support/temp_dir.h"

namespace hopper {
namespace {

// Parses good and broken JSON through the preset and scene loaders and checks both the loaded
// values and the error text. SetUp builds the templates before each test because obstacle entries
// are resolved to templates by name, and a fatal failure there keeps the test body from running.
// Text cases start from one valid preset, which With alters in a single place, and go to the
// parser under a made-up file name. The remaining tests load real paths, where the message has to
// carry the path itself.
class BoardPresetTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(content::BuildAllTemplates(&error)) << error;
    }
};

// The numeric fields all differ, so two fields swapped in the parser would show up in the
// read-back test. The "_note" key must be accepted, while the same entry under a misspelt field
// name is rejected below.
const char* kGood = R"({
  "_note": "fixture",
  "safeLandPriority": 5, "slippyLandActive": true, "slippyLandPriority": 1,
  "enemyLandActive": false, "enemyLandPriority": 2, "treePriority": 1.5,
  "obstacleStaticPriority": 0.5,
  "obstacles": [{"priority": 0.7, "template": "ObstacleRock"}, {"priority": 0.2, "template": "ObstacleCrate"}],
  "coinPriority": 0.1, "armorPriority": 0.02, "birdPriority": 0.05
})";

// Works on a copy of kGood, so cases stay independent. Only the first match is replaced, and the
// text in from must occur in kGood exactly, spaces included.
std::string With(const std::string& from, const std::string& to) {
    std::string s = kGood;
    size_t at = s.find(from);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_NE(at, std::string::npos) << from;
    return s.replace(at, from.size(), to);
}

TEST_F(BoardPresetTest, ReadsEveryFieldInOrder) {
    std::string error;
    auto p = ParseBoardPreset(kGood, "fixture.json", &error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->safeLandPriority, 5.0f);
    EXPECT_TRUE(p->slippyLandActive);
    EXPECT_EQ(p->slippyLandPriority, 1.0f);
    EXPECT_FALSE(p->enemyLandActive);
    EXPECT_EQ(p->enemyLandPriority, 2.0f);
    EXPECT_EQ(p->treePriority, 1.5f);
    EXPECT_EQ(p->obstacleStaticPriority, 0.5f);
    ASSERT_EQ(p->obstacles.size(), 2u);
    // Entry 0 is checked by its template and entry 1 by its priority, so together they show that
    // the array order is kept.
    EXPECT_EQ(p->obstacles[0].prefab, content::Find(content::kObstacleRock));
    EXPECT_EQ(p->obstacles[1].priority, 0.2f);
    // The float suffix matters: the stored float nearest to 0.1 does not equal the double 0.1, so
    // an exact comparison needs 0.1f.
    EXPECT_EQ(p->coinPriority, 0.1f);
    EXPECT_EQ(p->armorPriority, 0.02f);
    EXPECT_EQ(p->birdPriority, 0.05f);
}

TEST_F(BoardPresetTest, ProblemsNameTheFileAndTheField) {
    struct Case {
        std::string text, expected;
    };
    // The limits differ by field: safeLandPriority loads as 5, but coinPriority and an obstacle's
    // priority stop at 1. Obstacle errors carry a zero-based index, so the crate, second in the
    // list, is obstacles[1]. Removing only the opening bracket leaves a stray closing one, which
    // makes the last case a syntax error and not a wrong type.
    const Case cases[] = {
        {"{ not json", "fixture.json: not valid JSON"},
        {"[1, 2]", "fixture.json: expected an object"},
        {With(R"("treePriority": 1.5,)", ""), "fixture.json: treePriority: missing"},
        {With(R"("slippyLandActive": true)", R"("slippyLandActive": 1)"),
         "fixture.json: slippyLandActive: expected true or false"},
        {With(R"("safeLandPriority": 5)", R"("safeLandPriority": -1)"),
         "fixture.json: safeLandPriority: must be a number of at least 0"},
        {With(R"("coinPriority": 0.1)", R"("coinPriority": 1.5)"),
         "fixture.json: coinPriority: must be at most 1"},
        {With(R"("birdPriority": 0.05)", R"("birdPriority": "often")"),
         "fixture.json: birdPriority: expected a number"},
        {With(R"("_note")", R"("treePriorty")"), "fixture.json: treePriorty: unknown field"},
        {With("ObstacleCrate", "ObstacleBoulder"),
         "fixture.json: obstacles[1].template: no template named \"ObstacleBoulder\""},
        {With(R"({"priority": 0.7, )", R"({"priority": 2, )"),
         "fixture.json: obstacles[0].priority: must be at most 1"},
        {With(R"({"priority": 0.7, )", R"({)"), "fixture.json: obstacles[0].priority: missing"},
        {With(
             R"([{"priority": 0.7, "template": "ObstacleRock"}, {"priority": 0.2, "template": "ObstacleCrate"}])",
             "[]"),
         "fixture.json: obstacles: must name at least one template"},
        {With(R"([{"priority")", R"({"priority")"), "fixture.json: not valid JSON"},
    };
    engine::LogCapture log;  // the template lookup reports the unknown name as well
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseBoardPreset(c.text, "fixture.json", &error)) << c.expected;
        // Finding the text at position 0 makes this a prefix test, so a message may go on with
        // further detail after the expected part.
        EXPECT_EQ(error.rfind(c.expected, 0), 0u) << "got: " << error;
    }
}

TEST_F(BoardPresetTest, TheGamesOwnDataLoads) {
    std::string error;
    auto p = LoadBoardPreset(DefaultBoardPresetPath(), &error);
    ASSERT_TRUE(p) << error;
    EXPECT_FALSE(p->obstacles.empty());
    // This preset comes from the template build in SetUp, not from the load above, which returns
    // its own result.
    EXPECT_TRUE(DefaultBoardPreset()) << "the world templates install the default preset";
    EXPECT_EQ(content::BoardScene().boardRow, 7);
    // The length has only a lower bound, so the data may lengthen the board without touching this
    // test, whereas the row width is pinned to 7.
    EXPECT_GE(content::BoardScene().boardLength, 15);
}

TEST_F(BoardPresetTest, AMissingFileIsOneClearError) {
    std::string error;
    EXPECT_FALSE(LoadBoardPreset("/nonexistent/board_preset.json", &error));
    EXPECT_EQ(error, "/nonexistent/board_preset.json: no such file");
    content::BoardSceneValues v;
    EXPECT_FALSE(content::LoadBoardScene("/nonexistent/board_scene.json", v, &error));
    // The error string is shared with the preset load above, but the two paths differ, so a
    // leftover message cannot satisfy this check.
    EXPECT_NE(error.find("/nonexistent/board_scene.json"), std::string::npos);
}

TEST_F(BoardPresetTest, SceneValuesAreCheckedToo) {
    testsupport::TempDir tmp;
    std::string path = tmp / "board_scene_test.json";
    struct Case {
        const char* text;
        const char* expected;  // empty: loads
    };
    // A width of 2 is whole but out of range, while 7.5 lies in range but is not whole, and each
    // has its own wording.
    const Case cases[] = {
        {R"({"boardRow": 7, "boardLength": 20})", ""},
        {R"({"boardRow": 2, "boardLength": 20})", "boardRow: must be between 3 and 64 cells across a row"},
        {R"({"boardRow": 7})", "boardLength: missing"},
        {R"({"boardRow": 7.5, "boardLength": 20})",
         "boardRow: expected a whole number between 3 and 64 cells across a row"},
        {R"({"boardRow": 7, "boardLength": 20, "rows": 3})", "rows: unknown field"},
    };
    for (const Case& c : cases) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(c.text, f);
        // Closing flushes the buffered text, so it has to happen before the loader opens the same
        // path. Mode "wb" truncates, so nothing of the previous case remains.
        std::fclose(f);
        content::BoardSceneValues v;
        std::string error;
        bool ok = content::LoadBoardScene(path, v, &error);
        EXPECT_EQ(ok, std::string(c.expected).empty()) << c.text;
        if (!ok) {
            // The whole message is compared here, path included, unlike the prefix test used for
            // presets.
            EXPECT_EQ(error, path + ": " + c.expected);
        }
    }
}

}  // namespace
}  // namespace hopper

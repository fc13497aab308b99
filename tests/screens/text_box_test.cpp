// The shadowed label: both labels say the same, and style changes reach the shadow a frame later.
#include "screens/text_box.h"

#include <gtest/gtest.h>

#include "engine/world.h"

namespace {

using engine::ui::Text;

struct TextBoxTest : ::testing::Test {
    void SetUp() override { engine::World::SetCurrent(&world); }
    // A label, with a shadow label on its first child when asked.
    hopper::TextBox& Make(bool shadow) {
        world.BeginBuild();
        engine::GameObject& g = world.CreateGameObject("priceText");
        g.AddComponent<Text>().fontSize = 60;
        if (shadow) world.CreateGameObject("shadow", &g.transform()).AddComponent<Text>();
        auto& box = g.AddComponent<hopper::TextBox>();
        world.EndBuild();
        return box;
    }
    engine::World world;
};

TEST_F(TextBoxTest, WritingSetsBothLabelsAndStyleFollowsWithinAFrame) {
    hopper::TextBox& box = Make(true);
    ASSERT_NE(box.textShadow, nullptr);
    box.SetText("GIFT");
    box.SetText("GIFT");
    EXPECT_EQ(box.text(), "GIFT");
    EXPECT_EQ(box.textShadow->text, "GIFT");
    box.textParent->fontSize = 90;
    box.textParent->font = "Other";
    EXPECT_NE(box.textShadow->fontSize, 90) << "not before the next frame";
    world.Frame(1.0 / 60);
    EXPECT_EQ(box.textShadow->fontSize, 90);
    EXPECT_EQ(box.textShadow->font, "Other");
}

TEST_F(TextBoxTest, WithoutAShadowOnlyTheLabelChanges) {
    hopper::TextBox& box = Make(false);
    EXPECT_EQ(box.textShadow, nullptr);
    box.SetText("100");
    world.Frame(1.0 / 60);
    EXPECT_EQ(box.text(), "100");
}

}  // namespace

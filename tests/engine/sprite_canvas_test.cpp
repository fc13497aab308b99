#include "engine/sprite_canvas.h"

#include <gtest/gtest.h>

using engine::ui::SpriteCanvas;

namespace {

TEST(SpriteCanvas, ShapesFillInsideWithASoftEdgeAndTheTopRowFirst) {
    SpriteCanvas c(64, 32);
    c.Fill(SpriteCanvas::Circle({16, 16}, 10), glm::vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(c.At(16, 16).a, 1.0f);
    EXPECT_FLOAT_EQ(c.At(40, 16).a, 0.0f);
    float edge = c.At(25, 15).a;  // the pixel the outline crosses
    EXPECT_GT(edge, 0.0f);
    EXPECT_LT(edge, 1.0f);
    // Half-covered paint over red keeps red showing through.
    c.Fill(SpriteCanvas::RoundedBox({0, 0}, {64, 8}, 0), glm::vec4(0, 0, 1, 0.5f));
    EXPECT_NEAR(c.At(16, 7).r, 0.5f, 1e-3);
    EXPECT_NEAR(c.At(16, 7).b, 0.5f, 1e-3);
    auto s = c.Build("t");
    ASSERT_EQ(s->rgba.size(), 64u * 32u * 4u);
    // Row y = 0 (the bottom) is the last row of the picture.
    EXPECT_EQ(s->rgba[(31 * 64 + 40) * 4 + 3], 128);
    EXPECT_EQ(s->rgba[(0 * 64 + 40) * 4 + 3], 0);
}

TEST(SpriteCanvas, WedgesCoverTheirAngleOnly) {
    // A quarter from +x to +y (counter-clockwise), and a three-quarter one from +y round to +x.
    SpriteCanvas a(40, 40), b(40, 40);
    a.Fill(SpriteCanvas::Wedge({20, 20}, 18, 0, 90), glm::vec4(1));
    b.Fill(SpriteCanvas::Wedge({20, 20}, 18, 90, 360), glm::vec4(1));
    EXPECT_FLOAT_EQ(a.At(28, 28).a, 1.0f);  // upper right
    EXPECT_FLOAT_EQ(a.At(12, 28).a, 0.0f);  // upper left
    EXPECT_FLOAT_EQ(a.At(28, 12).a, 0.0f);  // lower right
    EXPECT_FLOAT_EQ(b.At(12, 28).a, 1.0f);
    EXPECT_FLOAT_EQ(b.At(28, 12).a, 1.0f);
    EXPECT_FLOAT_EQ(b.At(28, 28).a, 0.0f);
}

}  // namespace

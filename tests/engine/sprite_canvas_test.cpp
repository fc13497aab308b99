#include "engine/sprite_canvas.h"

#include <gtest/gtest.h>

#include <string>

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

// A fill looks only inside the shape's own box; the picture must come out exactly as when every
// pixel is looked at (the same shape with its box forgotten), sharp corners and soft edges included.
TEST(SpriteCanvas, AShapesBoxNeverCutsOffWhatItCovers) {
    using S = SpriteCanvas;
    const glm::vec2 m(32, 32);
    const std::pair<const char*, S::Shape> shapes[] = {
        {"circle", S::Circle(m, 20.3f)},
        {"ring", S::Ring(m, 17, 5.5f)},
        {"rounded box", S::RoundedBox({10.2f, 20}, {50, 41.7f}, 4)},
        {"wedge", S::Wedge(m, 25, 100, 170)},
        {"needle",
         S::Polygon(
             {{4, 30.5f}, {40.5f, 32.5f}, {4, 34.5f}})},  // a sharp tip: its soft edge reaches past the tip
        {"capsule", S::Capsule({12, 50}, {52, 14}, 3.2f)},
        {"union", S::Union(S::Circle({20, 20}, 8), S::Polygon({{30, 30}, {58, 40}, {34, 60}}))},
        {"intersect", S::Intersect(S::Ring(m, 20, 9), S::RoundedBox({0, 0}, {40, 64}, 0))},
        {"subtract", S::Subtract(S::Circle(m, 26), S::Circle(m + glm::vec2(6, 0), 12))},
    };
    for (const auto& entry : shapes) {
        const char* name = entry.first;
        const S::Shape& shape = entry.second;
        SCOPED_TRACE(name);
        S boxed(64, 64), everywhere(64, 64);
        boxed.Fill(shape, glm::vec4(1, 0.5f, 0.25f, 0.9f));
        everywhere.Fill([&shape](glm::vec2 p) { return shape(p); }, glm::vec4(1, 0.5f, 0.25f, 0.9f));
        EXPECT_EQ(boxed.Build("b")->rgba, everywhere.Build("e")->rgba);
        // Small shapes keep to a small part of the picture (the needle's tip reaches far).
        const glm::vec4 box = shape.bounds();
        if (std::string(name) != "needle") {
            EXPECT_LT((box.z - box.x) * (box.w - box.y), 64.0f * 64.0f);
        }
    }
}

}  // namespace

namespace {

// A picture drawn in code may come undrawn: it is drawn once, the first time it is shown.
TEST(Sprite, APictureToComeIsDrawnOnceWhenFirstShown) {
    int draws = 0;
    auto later = std::make_shared<engine::ui::Sprite>();
    later->name = "later";
    later->draw = [&draws] {
        ++draws;
        engine::ui::SpriteCanvas c(8, 4);
        c.Fill(engine::ui::SpriteCanvas::Circle({4, 2}, 2), {1, 0, 0, 1});
        return c.Build("later");
    };
    EXPECT_EQ(draws, 0) << "made, not drawn";
    const engine::ui::Sprite& shown = later->Drawn();
    EXPECT_EQ(draws, 1);
    EXPECT_EQ(shown.width, 8);
    EXPECT_EQ(shown.rgba.size(), 8u * 4u * 4u);
    EXPECT_EQ(&later->Drawn(), &shown) << "the same picture every time after";
    EXPECT_EQ(draws, 1);
    engine::ui::SpriteCanvas c(2, 2);
    engine::ui::SpritePtr now = c.Build("now");
    EXPECT_EQ(&now->Drawn(), now.get()) << "a picture drawn at once is its own";
}

}  // namespace

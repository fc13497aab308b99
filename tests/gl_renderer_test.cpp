// The renderer on a real GL ES 3.0 context (a hidden window; CI runs under xvfb-run with Mesa's
// software driver). Skipped where there is no display.
#include "platform/gl_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include <GLES3/gl3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/log.h"
#include "platform/font_file.h"
#include "platform/glfw_window.h"
#include "platform/scene_renderer.h"

using namespace platform;

namespace {

// Channels run from 0 to 255. They are ints, so differences and sums in the checks can't wrap
// around as bytes would.
struct Rgb {
    int r, g, b;
};

// Gives each test its own window and renderer. A test fills a FrameDesc, Draw renders it and
// copies the framebuffer into pixels_, and At or AtUv picks single pixels from that copy. Each
// Draw overwrites pixels_ and stats_, so a test that compares two pictures has to copy the first.
class GlRendererTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 180, kHeight = 320;

    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running. Once a display is set, a window
        // that doesn't open is a failure, not a skip.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
        WindowOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.visible = false;
        window_ = GlfwWindow::Create(options);
        ASSERT_TRUE(window_) << "a display is set but no GL ES 3.0 window opens";
        // At computes its offsets from kWidth and kHeight, so a framebuffer scaled by the desktop
        // would make it read the wrong pixels.
        ASSERT_EQ(window_->FramebufferSize(), glm::ivec2(kWidth, kHeight));
        renderer_ = GlRenderer::Create();
        ASSERT_TRUE(renderer_);
    }

    // An orthographic camera looking down the board's diagonal, as the game's does.
    FrameDesc Frame(float farPlane = 40.0f) const {
        FrameDesc f;
        f.width = kWidth;
        f.height = kHeight;
        f.view = glm::lookAt(glm::vec3(6, 8, 6), glm::vec3(0), glm::vec3(0, 1, 0));
        // The half height follows the window's shape, 2.5 * 320 / 180 = 4.44, so a world unit
        // covers 36 pixels both across and up.
        const float halfWidth = 2.5f, halfHeight = halfWidth * kHeight / kWidth;
        f.projection = glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.1f, farPlane);
        f.clearColor = {0, 0, 0, 1};
        return f;
    }

    static BoxInstance Box(glm::vec3 at, glm::vec3 size, glm::vec4 color) {
        BoxInstance b;
        // Scale applies first and translation second, so the position isn't multiplied by the
        // size.
        b.model = glm::scale(glm::translate(glm::mat4(1.0f), at), size);
        b.color = color;
        return b;
    }

    // Builds a two-key gradient in arrays of six: entry 0 holds the first colour at time 0, the
    // other five repeat the second colour at time 1, and the size of 2 says how many count. Tests
    // overwrite uniforms 0, 1 and 2 by index, so the order of colours, times and size must stay.
    static ShaderPass Gradient(const std::string& keyword, glm::vec3 from, glm::vec3 to, bool invert = false) {
        ShaderPass p;
        p.shader = "Hidden/GradientBackground";
        p.pass = 0;
        p.keywords = {keyword};
        std::vector<glm::vec4> colors(6, glm::vec4(to, 1));
        colors[0] = glm::vec4(from, 1);
        std::vector<float> times(6, 1.0f);
        times[0] = 0.0f;
        const float aspect = static_cast<float>(kWidth) / kHeight;
        p.uniforms = {{"_GradientColors", colors},
                      {"_GradientTimes", times},
                      {"_GradientColorsSize", 2.0f},
                      {"_ScreenRatioWidthDividedByHeight", aspect},
                      {"_ScreenRatioHeightDividedByWidth", 1.0f / aspect},
                      {"_GradientOrigin", glm::vec4(0.5f, 0.5f, 0, 0)},
                      {"_InvertDirection", invert ? 1.0f : 0.0f}};
        return p;
    }

    // Renders and reads back at once, while the frame is still in the framebuffer. The size assert
    // only leaves Draw itself; the calling test goes on. A screenshot is written only when the
    // environment variable names a directory and the test gave the shot a name.
    void Draw(const FrameDesc& f, const char* shotName = nullptr) {
        stats_ = renderer_->Render(f);
        pixels_ = ReadPixelsTopDown(f.width, f.height);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(pixels_.size(), static_cast<size_t>(f.width) * f.height * 4);
        if (const char* dir = std::getenv("HOPPER_TEST_SCREENSHOT_DIR"); dir && shotName)
            SaveScreenshotPng(std::string(dir) + "/" + shotName + ".png", f.width, f.height);
    }

    // x, y in pixels from the BOTTOM-left, like the UI.
    Rgb At(int x, int y) const {
        // Rows are stored from the top, so y is turned over: At(1, 1) reads row 318 and starts at
        // byte (318 * 180 + 1) * 4 = 228964.
        size_t i = (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    Rgb AtUv(float u, float v) const {
        // A coordinate of 1 would land on column 180 or row 320, just outside the picture; the
        // clamp brings it back to 179 or 319.
        return At(std::clamp(static_cast<int>(u * kWidth), 0, kWidth - 1),
                  std::clamp(static_cast<int>(v * kHeight), 0, kHeight - 1));
    }

    std::unique_ptr<GlfwWindow> window_;
    std::unique_ptr<GlRenderer> renderer_;
    RenderStats stats_;
    std::vector<uint8_t> pixels_;
};

// The expected colour is given from 0 to 1 and scaled to 255; each channel must lie within the
// tolerance on its own.
bool Near(Rgb c, glm::vec3 expected, int tolerance = 6) {
    return std::abs(c.r - expected.r * 255) <= tolerance && std::abs(c.g - expected.g * 255) <= tolerance &&
           std::abs(c.b - expected.b * 255) <= tolerance;
}

std::string Show(Rgb c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// The smoke test: boxes on a gradient with a button; the picture is the one we described.
TEST_F(GlRendererTest, DrawsBoxesOverTheGradientWithAButtonAndText) {
    const glm::vec3 bottom(0.1f, 0.2f, 0.9f), top(0.95f, 0.85f, 0.1f);
    FrameDesc f = Frame();
    f.boxes.push_back(Box({0, 0, 0}, {1, 1, 1}, {0.9f, 0.1f, 0.1f, 1}));
    f.boxes.push_back(Box({0, -0.6f, 0}, {3, 0.2f, 3}, {0.3f, 0.75f, 0.3f, 1}));
    f.passes.push_back(Gradient("VERTICAL_GRADIENT", bottom, top));
    auto font = LoadDefaultFont();
    ASSERT_TRUE(font);
    renderer_->SetFont(font);
    const glm::vec2 buttonAt(40, 20), buttonSize(100, 44);
    f.ui.push_back(UiRect{buttonAt, buttonSize, {0.2f, 0.6f, 0.95f, 1}, 14.0f, 6.0f, {}});
    f.ui.push_back(UiText{"PLAY", buttonAt + buttonSize * 0.5f + glm::vec2(0, 3), 26.0f, {1, 1, 1, 1}, {0.5f, 0.5f}});
    Draw(f, "smoke");

    EXPECT_TRUE(Near(At(1, 1), bottom)) << Show(At(1, 1));
    EXPECT_TRUE(Near(At(kWidth - 2, kHeight - 2), top)) << Show(At(kWidth - 2, kHeight - 2));
    Rgb middle = At(kWidth / 2, kHeight / 2);
    // The limits are loose because lighting changes the box's red; they only tell it from the
    // gradient behind it.
    EXPECT_GT(middle.r, 120) << Show(middle);
    EXPECT_LT(middle.g, 40) << Show(middle);
    EXPECT_LT(middle.b, 40) << Show(middle);

    // Counts over the button's 100 x 44 = 4400 pixels, each comparison adding 0 or 1. Smoothed
    // letter edges may match neither colour, so the limits are lower bounds well under the full
    // area.
    int white = 0, blue = 0;
    for (int y = 20; y < 64; ++y)
        for (int x = 40; x < 140; ++x) {
            Rgb c = At(x, y);
            white += c.r > 235 && c.g > 235 && c.b > 235;
            blue += Near(c, {0.2f, 0.6f, 0.95f}, 4);
        }
    EXPECT_GT(white, 60) << "text pixels on the button";
    EXPECT_GT(blue, 1500) << "the button's face";
    EXPECT_LE(stats_.drawCalls, 5);
}

// Gradient position t of a black-to-white gradient at a point, for each shape.
struct GradientCase {
    const char* keyword;
    bool invert;
    float u, v;
    float t;
};

TEST_F(GlRendererTest, GradientShapesPlaceTheirEnds) {
    // The radial rows follow from distances. For the fit shape a corner is 1, so the middle of a
    // side is 0.5 / 0.707 = 0.707. For the width shape the radius is 90 pixels, and 0.25 * 180 /
    // 320 of the height is 45 pixels, which gives 0.5. For the height shape the radius is 160, so
    // a side edge lies at 90 / 160 = 0.5625.
    const GradientCase cases[] = {
        {"HORIZONTAL_GRADIENT", false, 0.0f, 0.5f, 0.0f},
        {"HORIZONTAL_GRADIENT", false, 0.75f, 0.9f, 0.75f},
        {"HORIZONTAL_GRADIENT", true, 0.0f, 0.5f, 1.0f},
        {"VERTICAL_GRADIENT", false, 0.1f, 0.25f, 0.25f},
        {"VERTICAL_GRADIENT", true, 0.1f, 0.25f, 0.75f},
        {"RADIAL_FIT_GRADIENT", false, 0.5f, 0.5f, 0.0f},
        {"RADIAL_FIT_GRADIENT", false, 1.0f, 1.0f, 1.0f},
        {"RADIAL_FIT_GRADIENT", false, 1.0f, 0.5f, 0.707f},
        // Portrait screen: a true circle that reaches the side edges...
        {"RADIAL_ASPECT_WIDTH_GRADIENT", false, 1.0f, 0.5f, 1.0f},
        {"RADIAL_ASPECT_WIDTH_GRADIENT", false, 0.5f, 0.5f + 0.25f * kWidth / kHeight, 0.5f},
        // ...or the top and bottom, leaving the sides half way.
        {"RADIAL_ASPECT_HEIGHT_GRADIENT", false, 0.5f, 1.0f, 1.0f},
        {"RADIAL_ASPECT_HEIGHT_GRADIENT", false, 1.0f, 0.5f, static_cast<float>(kWidth) / kHeight},
        {"RADIAL_ASPECT_HEIGHT_GRADIENT", true, 0.5f, 0.5f, 1.0f},
    };
    for (const auto& c : cases) {
        FrameDesc f = Frame();
        f.passes.push_back(Gradient(c.keyword, glm::vec3(0), glm::vec3(1), c.invert));
        Draw(f);
        Rgb got = AtUv(c.u, c.v);
        // From black to white every channel equals t, so green alone measures it. The slack covers
        // the sample sitting on a whole pixel instead of the exact point.
        EXPECT_NEAR(got.g / 255.0f, c.t, 0.03f) << c.keyword << (c.invert ? " inverted" : "") << " at " << c.u
                                                << "," << c.v;
    }
}

TEST_F(GlRendererTest, GradientBlendsBetweenItsKeysAndHoldsTheLast) {
    FrameDesc f = Frame();
    ShaderPass p = Gradient("HORIZONTAL_GRADIENT", {1, 0, 0}, {0, 0, 1});
    // Keys: red at 0, green at 0.5, blue at 1; the unused entries repeat blue.
    std::vector<glm::vec4> colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}, {0, 0, 1, 1}};
    std::vector<float> times = {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f};
    // Replaces colours, times and size by their place in Gradient's list. This must happen before
    // the push below, which copies the pass.
    p.uniforms[0].value = colors;
    p.uniforms[1].value = times;
    p.uniforms[2].value = 3.0f;
    f.passes.push_back(p);
    Draw(f);
    EXPECT_TRUE(Near(AtUv(0.5f, 0.5f), {0, 1, 0}, 8)) << Show(AtUv(0.5f, 0.5f));
    // A quarter of the way across lies midway between the keys at 0 and 0.5, so red and green are
    // each one half.
    EXPECT_TRUE(Near(AtUv(0.25f, 0.5f), {0.5f, 0.5f, 0}, 8)) << Show(AtUv(0.25f, 0.5f));
    EXPECT_TRUE(Near(AtUv(0.999f, 0.5f), {0, 0, 1}, 8)) << Show(AtUv(0.999f, 0.5f));

    // One key: the whole screen in its colour.
    f.passes[0].uniforms[2].value = 1.0f;
    // The blue and green entries are still in the arrays; at 0.9 they would show if the size of 1
    // were ignored.
    Draw(f);
    EXPECT_TRUE(Near(AtUv(0.9f, 0.5f), {1, 0, 0}, 4)) << Show(AtUv(0.9f, 0.5f));
}

TEST_F(GlRendererTest, BakedGradientShowsTheSameAsTheLiveOne) {
    FrameDesc f = Frame();
    f.boxes.push_back(Box({0, 0, 0}, {1, 1, 1}, {0.9f, 0.1f, 0.1f, 1}));
    f.passes.push_back(Gradient("VERTICAL_GRADIENT", {0.9f, 0.9f, 0.9f}, {0.2f, 0.3f, 0.6f}));
    Draw(f);
    // Copied because the next Draw overwrites pixels_.
    std::vector<uint8_t> live = pixels_;

    // The same size as the screen, so each texel falls on one pixel and the two pictures can be
    // compared byte by byte.
    TextureId baked = renderer_->CreateRenderTexture(kWidth, kHeight);
    ASSERT_NE(baked, 0u);
    // Pass 0 computes the gradient and here writes it into the texture; pass 1 below only shows
    // that texture. The bake must therefore run before the frame that uses it.
    ShaderPass bake = f.passes[0];
    bake.target = baked;
    renderer_->ExecutePass(bake);
    ShaderPass show;
    show.shader = "Hidden/GradientBackground";
    show.pass = 1;
    show.texture = baked;
    f.passes = {show};
    Draw(f, "baked");
    // Counts channel bytes that differ by more than 2. The picture has 180 * 320 * 4 = 230400
    // bytes, so fewer than 230 may be off, which leaves room for rounding but not for a shifted or
    // flipped image.
    int off = 0;
    for (size_t i = 0; i < live.size(); ++i) off += std::abs(live[i] - pixels_[i]) > 2;
    EXPECT_LT(off, static_cast<int>(live.size() / 1000)) << "baked and live backdrops differ";

    // Shown as a UI image, a render texture stands the right way up too.
    f.passes.clear();
    f.boxes.clear();
    f.ui = {UiImage{{0, 0}, {kWidth, kHeight}, baked, {1, 1, 1, 1}, {0, 0, 1, 1}}};
    Draw(f);
    // The light colour belongs at the bottom and the dark blue at the top; an upside-down texture
    // would swap them.
    EXPECT_TRUE(Near(At(kWidth / 2, 0), {0.9f, 0.9f, 0.9f}, 6)) << Show(At(kWidth / 2, 0));
    EXPECT_TRUE(Near(At(kWidth / 2, kHeight - 1), {0.2f, 0.3f, 0.6f}, 6)) << Show(At(kWidth / 2, kHeight - 1));
    // Released only after the last Draw that samples it; from then on its id reports a size of
    // zero.
    renderer_->ReleaseTexture(baked);
    EXPECT_EQ(renderer_->TextureSize(baked), glm::ivec2(0));
}

TEST_F(GlRendererTest, DepthTextureModeLetsAPassSeeTheBoxes) {
    // A second renderer that is given the fixture directory to find the probe shader in. It does
    // the drawing, so the test fills stats_ and pixels_ itself instead of calling Draw, which uses
    // renderer_.
    auto probe = GlRenderer::Create({std::string(HOPPER_FIXTURE_DIR) + "/shaders"});
    ASSERT_TRUE(probe);
    FrameDesc f = Frame();
    f.depthTexture = true;
    f.boxes.push_back(Box({0, 0, 0}, {1, 1, 1}, {1, 1, 1, 1}));
    ShaderPass p;
    p.shader = "Test/DepthProbe";
    p.uniforms = {{"_Probe", std::vector<glm::vec4>{{0, 0, 0, 0}, {0, 0.5f, 0, 0}}}};
    f.passes = {p};
    stats_ = probe->Render(f);
    pixels_ = ReadPixelsTopDown(f.width, f.height);
    Rgb middle = At(kWidth / 2, kHeight / 2), corner = At(2, 2);
    EXPECT_LT(middle.r, 250) << "the box's depth";
    EXPECT_GT(middle.r, 5);
    EXPECT_EQ(corner.r, 255) << "nothing there: the far plane";
    EXPECT_NEAR(corner.g, 128, 2);
}

TEST_F(GlRendererTest, BackdropStaysBehindBoxesInEitherStage) {
    for (PassStage stage : {PassStage::BeforeEverything, PassStage::AfterOpaque}) {
        // The camera stands sqrt(36 + 64 + 36) = 11.66 from the origin, so with the far plane at
        // 13 the box's centre has a depth of about 0.9. A backdrop placed any nearer than that
        // would cover it and turn the middle green.
        FrameDesc f = Frame(13.0f);
        // The box stands near the far plane: only a backdrop truly at the far plane stays behind it.
        f.boxes.push_back(Box({0, 0, 0}, {1, 1, 1}, {0.9f, 0.1f, 0.1f, 1}));
        f.passes.push_back(Gradient("VERTICAL_GRADIENT", {0, 1, 0}, {0, 1, 0}));
        f.passes[0].stage = stage;
        Draw(f);
        Rgb middle = At(kWidth / 2, kHeight / 2);
        EXPECT_GT(middle.r, 120) << Show(middle);
        EXPECT_LT(middle.g, 40) << Show(middle);
        EXPECT_TRUE(Near(At(2, 2), {0, 1, 0}, 3)) << Show(At(2, 2));
    }
}

TEST_F(GlRendererTest, ABoxCastsAShadowOnlyWhenShadowsAreOn) {
    FrameDesc f = Frame();
    f.light.direction = {0, -1, 0};  // straight down: the shadow lies right under the box
    // The box spans 0.4 to each side of the axis, and its underside is at 1.2 - 0.4 = 0.8. The
    // slab's top is at -0.1 + 0.1 = 0, which is why the sampled points have y = 0.
    f.boxes.push_back(Box({0, 1.2f, 0}, {0.8f, 0.8f, 0.8f}, {1, 1, 1, 1}));
    f.boxes.push_back(Box({0, -0.1f, 0}, {4, 0.2f, 4}, {0.8f, 0.8f, 0.8f, 1}));
    // The ground point under the box, and one well away from it, on screen.
    auto screen = [&](glm::vec3 p) {
        // Projects to clip space, then maps -1..1 to pixels from the bottom left, the same origin
        // At uses.
        glm::vec4 c = f.projection * f.view * glm::vec4(p, 1);
        return glm::ivec2((c.x / c.w * 0.5f + 0.5f) * kWidth, (c.y / c.w * 0.5f + 0.5f) * kHeight);
    };
    // Seen from above-front, the floor under the box is hidden by it; look just past its front edge.
    glm::ivec2 under = screen({0.3f, 0.0f, 0.3f}), away = screen({1.5f, 0.0f, -1.5f});
    Draw(f, "shadow");
    Rgb shaded = At(under.x, under.y), lit = At(away.x, away.y);
    EXPECT_LT(shaded.r + 30, lit.r) << Show(shaded) << " vs " << Show(lit);

    f.shadows.enabled = false;
    Draw(f);
    // The same two points must now match, which shows that the difference above came from the
    // shadow and not from shading.
    EXPECT_NEAR(At(under.x, under.y).r, At(away.x, away.y).r, 2);
}

TEST_F(GlRendererTest, MirroredAndTranslucentBoxes) {
    FrameDesc f = Frame();
    f.shadows.enabled = false;
    f.boxes.push_back(Box({0, 0, 0}, {1, 1, 1}, {0.2f, 0.8f, 0.3f, 1}));
    Draw(f);
    std::vector<uint8_t> plain = pixels_;
    // A negative scale reverses the triangles' winding, so culling that ignored it would show the
    // cube's inside. The cube is symmetric, so the pictures must agree in every byte.
    f.boxes[0].model = glm::scale(f.boxes[0].model, glm::vec3(-1, 1, 1));
    Draw(f);
    EXPECT_EQ(plain, pixels_) << "a mirrored cube must look like the cube";

    f.clearColor = {0, 0, 1, 1};
    f.boxes[0].color = {1, 0, 0, 0.5f};
    Draw(f);
    Rgb middle = At(kWidth / 2, kHeight / 2);
    EXPECT_GT(middle.r, 40) << Show(middle);
    // Half of the blue background comes through: 255 * 0.5 is about 128. A second face blended
    // over the same pixel would leave only about 64, so just one layer may be drawn. Red is dimmed
    // by lighting and gets only a lower limit.
    EXPECT_NEAR(middle.b, 128, 10) << Show(middle);
}

TEST_F(GlRendererTest, ThousandsOfBoxesTakeAHandfulOfDrawCalls) {
    FrameDesc f = Frame();
    // Lays out 50 rows of 60; i / 60 is meant as whole-number division. Every tenth box is
    // translucent, so 300 of the 3000 need blending and a draw of their own.
    for (int i = 0; i < 3000; ++i)
        f.boxes.push_back(Box({(i % 60) * 0.1f - 3, 0, (i / 60) * 0.1f - 2.5f}, glm::vec3(0.08f),
                              {0.5f, 0.5f, 0.5f, i % 10 == 0 ? 0.5f : 1.0f}));
    f.passes.push_back(Gradient("VERTICAL_GRADIENT", {0, 0, 0}, {1, 1, 1}));
    Draw(f);
    // Each box counts once, although the shadow map draws it as well.
    EXPECT_EQ(stats_.boxInstances, 3000);
    EXPECT_LE(stats_.drawCalls, 4);  // shadow map, opaque, backdrop, translucent
}

TEST_F(GlRendererTest, MissingOrBrokenShadersAreSkippedWithOneMessage) {
    // Installed before the first Draw, since the messages are expected when a pass is first tried.
    engine::LogCapture log;
    FrameDesc f = Frame();
    f.clearColor = {0, 0, 1, 1};
    ShaderPass missing;
    missing.shader = "Hidden/NoSuchShader";
    ShaderPass escape;
    escape.shader = "Hidden/..";
    ShaderPass badPass = Gradient("VERTICAL_GRADIENT", {1, 0, 0}, {1, 0, 0});
    badPass.pass = 7;
    // Three kinds of failure: a shader that doesn't exist, a name that is refused as a name, and a
    // real shader with a pass number it can't build. Drawing the frame twice is what proves that
    // each is reported once and not per frame.
    f.passes = {missing, escape, badPass};
    Draw(f);
    Draw(f);
    // The bad pass would paint red and the clear is blue, so blue shows that the pass was skipped
    // and the frame went on.
    EXPECT_TRUE(Near(At(5, 5), {0, 0, 1}, 2)) << "the frame still clears";
    EXPECT_EQ(log.Count("NoSuchShader"), 1);
    EXPECT_EQ(log.Count("not a valid shader name"), 1);
    EXPECT_EQ(log.Count("does not build"), 1);
    EXPECT_TRUE(renderer_->ShaderAvailable("Hidden/GradientBackground", 1, {}));
    EXPECT_FALSE(renderer_->ShaderAvailable("Hidden/NoSuchShader", 0, {}));
}

TEST_F(GlRendererTest, UiImagesShowTheirTopRowAtTheTop) {
    // 1 x 2 texture: red on top, blue below.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255};
    TextureId t = renderer_->CreateTexture(1, 2, rgba, false);
    ASSERT_NE(t, 0u);
    {
        // The block limits the capture to the refused texture, whose message must quote the size
        // asked for.
        engine::LogCapture log;
        EXPECT_EQ(renderer_->CreateTexture(0, 5, nullptr), 0u);
        EXPECT_TRUE(log.Contains("0x5"));
    }
    FrameDesc f = Frame();
    f.ui.push_back(UiImage{{10, 10}, {40, 80}, t, {1, 1, 1, 1}, {0, 0, 1, 1}});
    Draw(f);
    // The image covers y from 10 to 90, its halves meeting at 50. Samples at 80 and 20 stay far
    // from that seam, where filtering could mix the colours.
    EXPECT_TRUE(Near(At(30, 80), {1, 0, 0}, 2)) << Show(At(30, 80));
    EXPECT_TRUE(Near(At(30, 20), {0, 0, 1}, 2)) << Show(At(30, 20));
}

TEST_F(GlRendererTest, TurnedUiImagesTurnCounterClockwiseAboutTheirCentre) {
    // Red on top, blue below, turned a quarter: red goes to the left.
    const uint8_t rgba[] = {255, 0, 0, 255, 0, 0, 255, 255};
    TextureId t = renderer_->CreateTexture(1, 2, rgba, false);
    FrameDesc f = Frame();
    // The square is centred on (50, 50), so a quarter turn maps it onto itself. Unturned, y = 50
    // would be the seam between the colours; turned, the seam is upright and 35 and 65 lie on
    // either side of it.
    UiImage im{{20, 20}, {60, 60}, t, {1, 1, 1, 1}, {0, 0, 1, 1}};
    im.rotationDeg = 90.0f;
    f.ui.push_back(im);
    Draw(f);
    EXPECT_TRUE(Near(At(35, 50), {1, 0, 0}, 2)) << Show(At(35, 50));
    EXPECT_TRUE(Near(At(65, 50), {0, 0, 1}, 2)) << Show(At(65, 50));
}

}  // namespace

// The engine's command-buffer hook is process-wide, a scene renderer is not: a backdrop baked after
// the renderer is gone (the next window, the next test) must reach nothing rather than a freed one.
TEST_F(GlRendererTest, ACommandBufferAfterItsSceneRendererIsGoneReachesNothing) {
    // Both the target and the recorded commands outlive the scene renderer below, as a backdrop
    // held by the game would.
    auto rt = std::make_shared<engine::RenderTexture>(64, 64);
    engine::CommandBuffer cb("backdrop");
    cb.SetRenderTarget(rt);
    cb.ClearRenderTarget(true, true, glm::vec4(1.0f));
    {
        // Created on the fixture's window and destroyed at the end of this block, so the command
        // buffer runs while the window is still open but its scene renderer is gone.
        auto scene = platform::SceneRenderer::Create();
        ASSERT_TRUE(scene);
    }
    // No check follows: the test passes if this call returns without touching the destroyed
    // renderer.
    engine::Graphics::ExecuteCommandBuffer(cb);
}

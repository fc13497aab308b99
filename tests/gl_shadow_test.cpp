/*
 * Checks how a shadow map's camera is fitted to what the view shows. The tests pass a view, an
 * orthographic projection, a light direction, boxes and a map size to FitShadowCamera, then read
 * back viewProj, texelWorld and valid. Inside projects box corners through viewProj to tell
 * whether a box lands in the map, while texelWorld shows how much world the map spreads over.
 */
#include "platform/gl_shadow.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

using platform::BoxInstance;

BoxInstance Box(glm::vec3 at, glm::vec3 size) {
    BoxInstance b;
    // The scale acts first and the move second, so `at` is the box's centre: a tile at y -0.5 with
    // height 1 has its top at y 0.
    b.model = glm::scale(glm::translate(glm::mat4(1.0f), at), size);
    return b;
}

bool Inside(const glm::mat4& viewProj, const BoxInstance& b) {
    for (int i = 0; i < 8; ++i) {
        glm::vec3 corner((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        glm::vec4 c = viewProj * b.model * glm::vec4(corner, 1.0f);
        // Nothing divides by w, so this suits an orthographic viewProj, where w stays 1. The extra
        // 0.0001 allows for rounding at the map's edge.
        if (std::abs(c.x) > 1.0001f || std::abs(c.y) > 1.0001f || std::abs(c.z) > 1.0001f) return false;
    }
    return true;
}

// A board like the game's: rows along the diagonal under an orthographic camera, a tall tree.
TEST(ShadowCamera, CoversTheVisibleBoardAndNotTheFarSea) {
    const glm::mat4 view = glm::lookAt(glm::vec3(10, 12, 10), glm::vec3(0), glm::vec3(0, 1, 0));
    const glm::mat4 proj = glm::ortho(-5.0f, 5.0f, -9.0f, 9.0f, 0.3f, 1000.0f);
    std::vector<BoxInstance> boxes;
    for (int x = -4; x <= 4; ++x)
        for (int z = -4; z <= 4; ++z) boxes.push_back(Box({x, -0.5f, z}, {1, 1, 1}));
    boxes.push_back(Box({1, 1.5f, 0}, {0.6f, 3.0f, 0.6f}));
    // Taken before the far box is added, so the loop below covers the 81 tiles and the tree but
    // not that box.
    const size_t board = boxes.size();
    boxes.push_back(Box({300, -0.5f, -300}, {1, 1, 1}));  // far outside the view

    for (glm::vec3 light : {glm::vec3(0.45f, -1, 0.25f), glm::vec3(0, -1, 0), glm::vec3(-1, -0.3f, 0)}) {
        auto sc = platform::gl::FitShadowCamera(view, proj, light, boxes, 1024);
        ASSERT_TRUE(sc.valid);
        for (size_t i = 0; i < board; ++i) EXPECT_TRUE(Inside(sc.viewProj, boxes[i])) << "box " << i;
        EXPECT_LT(sc.texelWorld * 1024, 40.0f) << "the far box must not stretch the map";
    }
}

TEST(ShadowCamera, NothingToShadow) {
    const glm::mat4 view = glm::lookAt(glm::vec3(10, 12, 10), glm::vec3(0), glm::vec3(0, 1, 0));
    const glm::mat4 proj = glm::ortho(-5.0f, 5.0f, -9.0f, 9.0f, 0.3f, 100.0f);
    EXPECT_FALSE(platform::gl::FitShadowCamera(view, proj, {0, -1, 0}, {}, 1024).valid);
    // The box is in plain view here, so the light without a direction is what makes the fit
    // invalid.
    EXPECT_FALSE(platform::gl::FitShadowCamera(view, proj, {0, 0, 0}, {Box({0, 0, 0}, {1, 1, 1})}, 1024).valid);
    // Only a box far behind the camera's side edge: outside the view, nothing to fit.
    EXPECT_FALSE(platform::gl::FitShadowCamera(view, proj, {0, -1, 0}, {Box({200, 0, -200}, {1, 1, 1})}, 1024).valid);
}

TEST(ShadowCamera, MovesInWholeTexelsAsTheCameraGlides) {
    const glm::mat4 proj = glm::ortho(-5.0f, 5.0f, -9.0f, 9.0f, 0.3f, 100.0f);
    std::vector<BoxInstance> boxes;
    // The field reaches 20.5 units each way, past the view's edges at each step, so the glide
    // never uncovers a border that would change the fit.
    for (int x = -20; x <= 20; ++x)
        for (int z = -20; z <= 20; ++z) boxes.push_back(Box({x, -0.5f, z}, {1, 1, 1}));
    const glm::vec3 light(0.45f, -1, 0.25f);
    glm::mat4 first{};
    float texel = 0;
    for (int step = 0; step < 5; ++step) {
        glm::vec3 target(0.037f * step, 0, 0.037f * step);
        glm::mat4 view = glm::lookAt(target + glm::vec3(10, 12, 10), target, glm::vec3(0, 1, 0));
        auto sc = platform::gl::FitShadowCamera(view, proj, light, boxes, 1024);
        ASSERT_TRUE(sc.valid);
        if (step == 0) {
            first = sc.viewProj;
            texel = sc.texelWorld;
            continue;
        }
        // Same world point, same place in the map up to whole texels (in clip units 2/1024).
        glm::vec4 a = first * glm::vec4(0, 0, 0, 1), b = sc.viewProj * glm::vec4(0, 0, 0, 1);
        // The map's 1024 texels span 2 clip units, so clip times 512 gives texels: a move of
        // 0.005859375 is 3 texels.
        float shift = (b.x - a.x) * 512.0f;
        EXPECT_NEAR(shift, std::round(shift), 1e-2f);
        // With a different texel size, a whole-texel shift at the origin would say nothing about
        // other points.
        EXPECT_FLOAT_EQ(sc.texelWorld, texel);
    }
}

}  // namespace

/*
 * Fills a FrameDesc with one complete synthetic frame: camera, boxes, a backdrop pass and HUD
 * entries, computed from nothing but the width and height given. BuildBoard does the work, with
 * Box turning a centre, size and colour into an instance and Hash picking what a grass cell
 * carries from its coordinates. No random source or clock is read, so equal sizes give equal
 * frames and timings stay comparable. The box and HUD lists are emptied and the pass list
 * replaced, so one FrameDesc can be filled repeatedly without growing.
 */
#pragma once
// A stand-in for a running board, only for measuring the renderer: 20 rows of 7 cells along the
// diagonal with trees, rocks, coins, a road lane with a car, the sea around, a HUD on top.
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gl_renderer.h"

namespace bench {

// The scale applies before the translation, so `at` is the box's centre and is not itself scaled:
// a trunk 0.6 high centred at y 0.3 stands on y 0.
inline platform::BoxInstance Box(glm::vec3 at, glm::vec3 size, glm::vec3 rgb, uint32_t flags = 0) {
    platform::BoxInstance b;
    b.model = glm::scale(glm::translate(glm::mat4(1.0f), at), size);
    b.color = glm::vec4(rgb, 1.0f);
    b.flags = flags;
    return b;
}

// Small fixed hash: the same board every run.
inline uint32_t Hash(int a, int b) {
    // The casts come before the products because coordinates can be negative and tuft inputs such
    // as 84 * 73856093 exceed an int; unsigned arithmetic wraps instead of overflowing.
    uint32_t h = static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    return h ^ (h >> 15);
}

// Width and height must both be above zero, as each is used as a divisor.
inline void BuildBoard(platform::FrameDesc& f, int width, int height) {
    f.width = width;
    f.height = height;
    const glm::vec3 target(5.5f, 0.0f, 5.5f);
    // The camera looks along the x = z diagonal, so cells with equal x + z form a level line
    // across the screen and higher rows lie further up it.
    f.view = glm::lookAt(target + glm::vec3(-7.0f, 11.0f, -7.0f), target, glm::vec3(0, 1, 0));
    // Ten world units span the width whatever the window; only the height follows its shape, e.g.
    // 1080 x 1920 gives a halfHeight of about 8.89.
    const float halfWidth = 5.0f, halfHeight = halfWidth * static_cast<float>(height) / static_cast<float>(width);
    f.projection = glm::ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, 0.3f, 100.0f);
    f.clearColor = {0.55f, 0.8f, 0.95f, 1.0f};
    // Held constant so that anything drawn from the time looks the same in each measured frame.
    f.time = 1.25f;
    f.boxes.clear();

    const glm::vec3 grassLight(0.56f, 0.83f, 0.35f), grassDark(0.47f, 0.75f, 0.3f);
    for (int row = 0; row < 20; ++row) {
        // Rows 4, 10 and 16 are road.
        const bool road = row % 6 == 4;
        for (int i = 0; i < 7; ++i) {
            // Keeps x + z equal to the row while the strip shifts along the diagonal: row 5 runs
            // from (-1, 6) to (5, 0). The sea loop below repeats this range to leave the land out,
            // so change both together.
            const int x = row / 2 - 3 + i, z = row - x;
            const uint32_t h = Hash(x, z);
            const glm::vec3 cell(static_cast<float>(x), -0.5f, static_cast<float>(z));
            if (road) {
                f.boxes.push_back(Box(cell, {1, 1, 1}, {0.33f, 0.34f, 0.37f}));
                // The marking's underside rests at y 0, the road's top, which puts its visible
                // face 0.01 above the road rather than level with it.
                f.boxes.push_back(Box(cell + glm::vec3(0, 0.505f, 0), {0.12f, 0.01f, 0.45f}, {0.95f, 0.95f, 0.9f}));
                continue;
            }
            // x + z is the row, so this shades whole rows in turn, odd ones light, and is no
            // checkerboard.
            f.boxes.push_back(Box(cell, {1, 1, 1}, (x + z) % 2 ? grassLight : grassDark));
            const glm::vec3 top(static_cast<float>(x), 0.0f, static_cast<float>(z));
            switch (h % 7) {
                case 0:  // tree: trunk and three layers of leaves
                    f.boxes.push_back(Box(top + glm::vec3(0, 0.3f, 0), {0.25f, 0.6f, 0.25f}, {0.5f, 0.33f, 0.2f}));
                    for (int l = 0; l < 3; ++l) {
                        float s = 0.8f - 0.2f * l;
                        f.boxes.push_back(Box(top + glm::vec3(0, 0.8f + 0.35f * l, 0), {s, 0.35f, s}, {0.2f, 0.55f, 0.25f}));
                    }
                    break;
                case 1:  // rock
                    f.boxes.push_back(Box(top + glm::vec3(0, 0.25f, 0), {0.7f, 0.5f, 0.6f}, {0.6f, 0.6f, 0.62f}));
                    f.boxes.push_back(Box(top + glm::vec3(0.1f, 0.55f, 0), {0.4f, 0.2f, 0.35f}, {0.68f, 0.68f, 0.7f}));
                    break;
                case 2:  // coin
                    f.boxes.push_back(Box(top + glm::vec3(0, 0.45f, 0), {0.45f, 0.45f, 0.1f}, {1.0f, 0.8f, 0.15f}));
                    // Slightly thicker than the outer disc, 0.12 against 0.1, so the bright middle
                    // shows on both faces.
                    f.boxes.push_back(Box(top + glm::vec3(0, 0.45f, 0), {0.25f, 0.25f, 0.12f}, {1.0f, 0.9f, 0.45f}));
                    break;
                default: {
                    // grass tufts: little detail boxes that make most of a real board's count
                    for (int t = 0; t < 6; ++t) {
                        uint32_t k = Hash(x * 7 + t, z * 3 - t);
                        // Offsets run from -0.33 to about 0.34, keeping a tuft inside its own
                        // cell.
                        glm::vec3 at = top + glm::vec3((k % 7) / 9.0f - 0.33f, 0.04f, ((k >> 4) % 7) / 9.0f - 0.33f);
                        f.boxes.push_back(Box(at, {0.08f, 0.08f + (k % 3) * 0.03f, 0.08f}, {0.4f, 0.7f, 0.28f}));
                    }
                }
            }
        }
    }
    // A car on the road lane and the player, a few boxes each.
    for (int part = 0; part < 12; ++part)
        f.boxes.push_back(Box({7.0f + 0.1f * (part % 4), 0.3f + 0.12f * (part / 4), 3.0f}, {0.9f, 0.2f, 0.5f},
                              part < 8 ? glm::vec3(0.9f, 0.25f, 0.2f) : glm::vec3(0.7f, 0.85f, 0.95f)));
    const glm::vec3 player(4.0f, 0.0f, 3.0f);
    f.boxes.push_back(Box(player + glm::vec3(0, 0.3f, 0), {0.55f, 0.6f, 0.55f}, {0.98f, 0.98f, 0.95f}));
    f.boxes.push_back(Box(player + glm::vec3(0, 0.75f, 0.1f), {0.45f, 0.4f, 0.45f}, {0.98f, 0.98f, 0.95f}));
    f.boxes.push_back(Box(player + glm::vec3(0, 0.8f, 0.36f), {0.15f, 0.1f, 0.1f}, {1.0f, 0.6f, 0.1f}));
    f.boxes.push_back(Box(player + glm::vec3(0, 1.0f, 0.1f), {0.1f, 0.15f, 0.25f}, {0.95f, 0.2f, 0.2f}));

    // The sea: a field of water boxes around the strip.
    for (int a = -16; a < 30; ++a)
        for (int b = -16; b < 30; ++b) {
            int x = a, z = b;
            int row = x + z;
            int mid = row / 2;
            // Skips the 140 land cells, leaving 1976 of the 46 x 46 tiles as water. Testing row >=
            // 0 also matters because row / 2 rounds towards zero for negative rows.
            if (row >= 0 && row < 20 && x >= mid - 3 && x <= mid + 3) continue;
            f.boxes.push_back(Box({x, -1.1f, z}, {1, 1, 1}, {0.25f, 0.6f, 0.85f}, platform::kBoxWater));
        }

    // Backdrop and a HUD.
    platform::ShaderPass backdrop;
    backdrop.shader = "Hidden/GradientBackground";
    backdrop.keywords = {"RADIAL_ASPECT_WIDTH_GRADIENT"};
    std::vector<glm::vec4> colors(6, glm::vec4(0.35f, 0.65f, 0.9f, 1));
    colors[0] = {0.75f, 0.92f, 1.0f, 1};
    // Stop 0 sits at 0 and the rest share time 1 and one blue, so the colour changes just once.
    std::vector<float> times(6, 1.0f);
    times[0] = 0.0f;
    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    backdrop.uniforms = {{"_GradientColors", colors},
                         {"_GradientTimes", times},
                         {"_GradientColorsSize", 2.0f},
                         {"_ScreenRatioWidthDividedByHeight", aspect},
                         {"_ScreenRatioHeightDividedByWidth", 1.0f / aspect},
                         {"_GradientOrigin", glm::vec4(0.5f, 0.5f, 0, 0)},
                         {"_InvertDirection", 0.0f}};
    f.passes = {backdrop};

    const float s = static_cast<float>(height) / 1920.0f;  // designed at 1080 x 1920
    const float w = static_cast<float>(width);
    const float hgt = static_cast<float>(height);
    f.ui.clear();
    // The dark copy is listed before the white text so that, drawn in list order, it lies behind
    // as a shadow.
    auto label = [&](const char* text, glm::vec2 at, float size, glm::vec2 pivot) {
        f.ui.push_back(platform::UiText{text, at + glm::vec2(0, -4 * s), size, {0.1f, 0.15f, 0.25f, 0.6f}, pivot});
        f.ui.push_back(platform::UiText{text, at, size, {1, 1, 1, 1}, pivot});
    };
    label("42", {w / 2, hgt - 150 * s}, 150 * s, {0.5f, 0.5f});
    f.ui.push_back(platform::UiRect{{w - 300 * s, hgt - 130 * s}, {250 * s, 80 * s}, {0, 0, 0, 0.25f}, 40 * s, 0, {}});
    // Pivot 1.0 pins the right end of the text, so a longer number would grow leftwards.
    label("17", {w - 90 * s, hgt - 90 * s}, 60 * s, {1.0f, 0.5f});
    f.ui.push_back(platform::UiRect{{w / 2 - 270 * s, 120 * s}, {540 * s, 170 * s}, {0.3f, 0.75f, 0.35f, 1}, 40 * s, 14 * s, {}});
    label("TAP TO HOP", {w / 2, 212 * s}, 70 * s, {0.5f, 0.5f});
}

}  // namespace bench

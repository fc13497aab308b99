// The picture a player sees: the game binary renders a run in a window (under a virtual display in
// CI) and saves it; the PNG must show the board, not a blank or garbled frame.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <glm/vec3.hpp>
#include <set>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    glm::ivec3 at(int x, int y) const {
        size_t i = (static_cast<size_t>(y) * w + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Picture Load(const std::string& path) {
    Picture p;
    int n = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &n, 3);
    if (data) {
        p.rgb.assign(data, data + static_cast<size_t>(p.w) * p.h * 3);
        stbi_image_free(data);
    }
    return p;
}

TEST(Screenshot, ARunShowsTheBoardTheSeaAndTheCharacter) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (CI runs the tests under xvfb-run)";
    // A folder of its own: a fixed one is locked by another checkout's suite running at the same time.
    testsupport::TempDir tmp;
    const std::string dir = tmp.str();
    std::string png = dir + "/run.png";
    std::string cmd = std::string(HOPPER_BINARY) + " --scene InGame --seed 5 --data-dir " + dir +
                      " --taps \"R w0.5 L w0.5\" --screenshot " + png + " --size 540x960 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Picture p = Load(png);
    ASSERT_EQ(p.w, 540);
    ASSERT_EQ(p.h, 960);
    int green = 0, blue = 0, white = 0, distinct = 0;
    std::set<int> colours;
    for (int y = 0; y < p.h; y += 3)
        for (int x = 0; x < p.w; x += 3) {
            glm::ivec3 c = p.at(x, y);
            colours.insert((c.r / 16) << 8 | (c.g / 16) << 4 | (c.b / 16));
            if (c.g > c.r + 30 && c.g > c.b + 30) ++green;     // land
            if (c.b > c.r + 60 && c.b > c.g + 10) ++blue;      // sea
            if (c.r > 215 && c.g > 215 && c.b > 215) ++white;  // the chicken, flowers
        }
    distinct = static_cast<int>(colours.size());
    const int samples = (p.w / 3) * (p.h / 3);
    EXPECT_GT(green, samples / 10) << "the board's land is on screen";
    EXPECT_GT(blue, samples / 10) << "the sea is around it";
    EXPECT_GT(white, 20) << "the character is there";
    EXPECT_GT(distinct, 40) << "a lit, shaded picture, not a flat fill";
}

}  // namespace

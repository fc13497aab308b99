/*
 * Checks the font code from bytes to glyph quads: measuring, line stacking, layout around a pivot,
 * UTF-8 decoding and the refusal of damaged files. The fixture parses the game's default font anew
 * for each of its tests, and they compare measurements with one another instead of with fixed
 * numbers, so they don't depend on one typeface's metrics. The loading test works on the raw bytes
 * and cuts its bad samples from them.
 */
#include "engine/font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <glm/common.hpp>

#include "engine/log.h"
#include "platform/font_file.h"

namespace {

// The stream buffer iterators copy raw bytes, whitespace included. A file that can't be opened
// gives an empty vector, which the callers catch with their own asserts.
std::vector<unsigned char> FontBytes() {
    std::ifstream in(platform::DefaultFontPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        font_ = engine::Font::FromTtf(FontBytes());
        ASSERT_TRUE(font_) << "the game's font at " << platform::DefaultFontPath();
    }
    std::shared_ptr<engine::Font> font_;
};

TEST_F(FontTest, MeasuresGrowWithTextAndScaleWithSize) {
    EXPECT_EQ(font_->MeasureText("", 40).width, 0.0f);
    EXPECT_EQ(font_->MeasureText("", 40).height, 0.0f);
    auto narrow = font_->MeasureText("iii", 40), wide = font_->MeasureText("WWW", 40);
    EXPECT_GT(narrow.width, 0.0f);
    EXPECT_GT(wide.width, narrow.width * 1.5f);
    auto twice = font_->MeasureText("WWW", 80);
    EXPECT_NEAR(twice.width, 2 * wide.width, 0.01f * wide.width);
    EXPECT_NEAR(twice.height, 2 * wide.height, 0.01f * wide.height);
    EXPECT_NEAR(wide.height, font_->Ascent(40) - font_->Descent(40), 1e-3f);
}

TEST_F(FontTest, LinesStackByLineHeightAndTheWidestCounts) {
    // "hi" is the narrower line, so the width must stay that of "SCORE" while the height grows by
    // one line height.
    auto one = font_->MeasureText("SCORE", 32), two = font_->MeasureText("SCORE\nhi", 32);
    EXPECT_FLOAT_EQ(two.width, one.width);
    EXPECT_NEAR(two.height, one.height + font_->LineHeight(32), 1e-3f);
}

TEST_F(FontTest, LayoutFillsTheMeasuredBoxAroundThePivot) {
    std::vector<engine::GlyphQuad> quads;
    const glm::vec2 centre(200, 100);
    const auto& atlas = font_->Layout("Hop 42", 48, centre, {0.5f, 0.5f}, quads);
    ASSERT_EQ(quads.size(), 5u) << "one quad per visible glyph, none for the space";
    ASSERT_GT(atlas.width, 0);
    EXPECT_EQ(atlas.pixels.size(), static_cast<size_t>(atlas.width) * atlas.height);

    // Starts inside out, so the first quad replaces both corners whatever its position.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const auto& q : quads) {
        lo = glm::min(lo, q.p0);
        hi = glm::max(hi, q.p1);
        EXPECT_LT(q.p0.x, q.p1.x);
        EXPECT_LT(q.p0.y, q.p1.y) << "y grows upwards";
        EXPECT_GT(q.uv0.y, q.uv1.y) << "atlas rows run downwards";
    }
    // Visible glyph edges needn't coincide with the measured box, hence the few pixels of slack.
    auto box = font_->MeasureText("Hop 42", 48);
    EXPECT_NEAR((lo.x + hi.x) / 2, centre.x, 4.0f);
    EXPECT_GE(lo.x, centre.x - box.width / 2 - 4);
    EXPECT_LE(hi.x, centre.x + box.width / 2 + 4);
    EXPECT_GE(lo.y, centre.y - box.height / 2 - 2);
    EXPECT_LE(hi.y, centre.y + box.height / 2 + 2);
}

TEST_F(FontTest, UnknownCharactersAndBrokenUtf8DrawAsQuestionMarks) {
    // The first string holds a valid three-byte character, U+2603, that the font lacks: one
    // question mark, not three. In the second a lead byte lacks its continuation, and the "b"
    // after it must survive. The literals are split because "b" is a hex digit and would otherwise
    // join the escape.
    EXPECT_FLOAT_EQ(font_->MeasureText("a\xE2\x98\x83" "b", 30).width, font_->MeasureText("a?b", 30).width);
    EXPECT_FLOAT_EQ(font_->MeasureText("a\xC3" "b", 30).width, font_->MeasureText("a?b", 30).width);
    EXPECT_EQ(engine::DecodeUtf8("\xC3\xA9"), std::vector<uint32_t>{0xE9});
    EXPECT_EQ(engine::DecodeUtf8("\xF0\x9F"), (std::vector<uint32_t>{0xFFFD, 0xFFFD}));
    EXPECT_TRUE(engine::Font::HasGlyph(0xE9));
    EXPECT_FALSE(engine::Font::HasGlyph(0x2603));
}

TEST(FontLoad, DamagedFontsAreRefusedWithAReason) {
    std::vector<unsigned char> good = FontBytes();
    // Makes sure the half and the 12-byte prefix below are real cuts of a real font.
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!'}},
        {"truncated", std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2)},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 12)},
    };
    for (auto& c : cases) {
        std::string why;
        EXPECT_FALSE(engine::Font::FromTtf(c.bytes, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // The capture has to exist before the load, or the message naming the path would be missed.
    engine::LogCapture log;
    EXPECT_FALSE(platform::LoadFont("/nonexistent/font.ttf"));
    EXPECT_TRUE(log.Contains("/nonexistent/font.ttf"));
}

}  // namespace

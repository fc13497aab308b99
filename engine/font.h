#pragma once
// The game's one font: metrics for laying out labels and glyph atlases for drawing them. Backend
// free: it takes the bytes of a TrueType file (the platform reads the file) and hands out
// single-channel bitmaps that a renderer uploads as it likes.
//
// Units are pixels; layout is y-UP (origin bottom-left, like the screen and touches). The "text box"
// of a text is its widest line by (ascent - descent) of the first line plus one line height for
// every further line ('\n' breaks lines).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace engine {

struct TextSize {
    float width = 0.0f;
    float height = 0.0f;
};

// A baked set of glyphs at one pixel size. Pixels are 8-bit coverage, rows from the top.
struct FontAtlas {
    uint32_t id = 0;  // unique per atlas, so a renderer can cache its upload
    float pixelSize = 0.0f;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// One glyph to draw: a screen rectangle (p0 bottom-left, p1 top-right, pixels, y up) and its
// rectangle in the atlas (uv0 at p0, uv1 at p1; v grows downwards in the atlas).
struct GlyphQuad {
    glm::vec2 p0, p1;
    glm::vec2 uv0, uv1;
};

class Font {
public:
    // Null when the bytes are not a usable TrueType font; `error` then says why.
    static std::shared_ptr<Font> FromTtf(std::vector<unsigned char> bytes, std::string* error = nullptr);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Size of the text box (see above) at `pixelSize`. Empty text measures 0 x 0.
    TextSize MeasureText(std::string_view utf8, float pixelSize) const;
    // Distance between the baselines of two lines.
    float LineHeight(float pixelSize) const;
    float Ascent(float pixelSize) const;   // above the baseline, positive
    float Descent(float pixelSize) const;  // below the baseline, negative

    // Lays the text out so that the point `pivot` of its text box (0,0 bottom-left, 1,1 top-right,
    // 0.5,0.5 centre) sits at `position`; lines are aligned inside the box by pivot.x (left, centre,
    // right). Appends one quad per visible glyph and returns the atlas they refer to.
    const FontAtlas& Layout(std::string_view utf8, float pixelSize, glm::vec2 position, glm::vec2 pivot,
                            std::vector<GlyphQuad>& out) const;

    // The atlas used for text drawn at `pixelSize` (baked on first use; a few sizes are kept and
    // scaled, so text at any size stays sharp enough without an atlas per size).
    const FontAtlas& AtlasFor(float pixelSize) const;

    // Characters outside the baked set (printable ASCII and Latin-1) are drawn as '?'.
    static bool HasGlyph(uint32_t codepoint);

private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Decodes UTF-8 into code points; a broken sequence becomes U+FFFD, never a crash.
std::vector<uint32_t> DecodeUtf8(std::string_view text);

}  // namespace engine

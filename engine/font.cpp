/*
 * Turns UTF-8 text into textured quads cut from glyph atlases that stb_truetype bakes. Loading
 * checks the font bytes and stores the metrics by slot; text is then decoded, split into lines of
 * slots, measured in font units and scaled to the asked size. Atlases are baked on first use at a
 * few fixed sizes and kept as long as the font. MeasureText and Layout add up advances and kerning
 * in the same way, and must stay in step for text to fit its measured box.
 */
#include "engine/font.h"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace engine {
namespace {

// The baked character set: printable ASCII and the printable half of Latin-1.
constexpr int kAsciiFirst = 32, kAsciiCount = 95;
constexpr int kLatinFirst = 160, kLatinCount = 96;
// Slots 0 to 94 are the ASCII range and 95 to 190 the Latin-1 range. Every per-glyph array uses
// this order, and so do the two pack ranges in Bake.
constexpr int kGlyphCount = kAsciiCount + kLatinCount;

// Atlas sizes kept; text at other sizes scales the nearest larger one.
constexpr std::array<float, 8> kBakedSizes = {16, 24, 32, 48, 64, 96, 128, 192};

// The result is a valid index for any input: U+00E9 (233) gives 95 + 233 - 160 = 168, a tab
// borrows the space, and anything outside the set becomes '?', slot 31.
int GlyphSlot(uint32_t cp) {
    if (cp == '\t') cp = ' ';
    if (cp >= kAsciiFirst && cp < kAsciiFirst + kAsciiCount) return static_cast<int>(cp) - kAsciiFirst;
    if (cp >= kLatinFirst && cp < kLatinFirst + kLatinCount) return kAsciiCount + static_cast<int>(cp) - kLatinFirst;
    return '?' - kAsciiFirst;
}

// The inverse of GlyphSlot for baked characters: slot 168 gives 160 + 168 - 95 = 233.
uint32_t SlotCodepoint(int slot) {
    return slot < kAsciiCount ? static_cast<uint32_t>(kAsciiFirst + slot)
                              : static_cast<uint32_t>(kLatinFirst + slot - kAsciiCount);
}

// Font files store numbers high byte first. The caller must make sure that four bytes exist from
// `at`.
uint32_t ReadU32(const std::vector<unsigned char>& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// stb_truetype trusts the table directory; a truncated or damaged file must be refused before.
bool TableDirectoryFits(const std::vector<unsigned char>& b, std::string& why) {
    if (b.size() < 12) {
        why = "file too short for a font";
        return false;
    }
    uint32_t tag = ReadU32(b, 0);
    if (tag != 0x00010000u && tag != 0x74727565u /*true*/ && tag != 0x4F54544Fu /*OTTO*/) {
        why = "not a TrueType or OpenType font";
        return false;
    }
    size_t tables = (size_t{b[4]} << 8) | b[5];
    // A 12-byte header is followed by 16 bytes for each table, so 10 tables need at least 172
    // bytes.
    if (tables == 0 || 12 + tables * 16 > b.size()) {
        why = "font table directory is truncated";
        return false;
    }
    for (size_t i = 0; i < tables; ++i) {
        size_t rec = 12 + i * 16;
        // Summed in 64 bits: in 32 bits, offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and
        // pass the check.
        uint64_t offset = ReadU32(b, rec + 8), length = ReadU32(b, rec + 12);
        if (offset + length > b.size()) {
            why = "font table outside the file";
            return false;
        }
    }
    return true;
}

// An atlas's name for the renderer's texture cache: unique in the process, whatever game made it.
uint32_t NextAtlasId() {
    static std::atomic<uint32_t> next{0};
    return next.fetch_add(1, std::memory_order_relaxed) + 1;
}

struct Baked {
    FontAtlas atlas;
    std::array<stbtt_packedchar, kGlyphCount> chars{};
};

}  // namespace

struct Font::Impl {
    // `info` keeps a pointer into these bytes, so they must stay unchanged for as long as it is
    // used.
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
    int ascent = 0, descent = 0, lineGap = 0;  // font units
    std::array<int, kGlyphCount> glyphIndex{};
    std::array<int, kGlyphCount> advance{};  // font units
    mutable std::array<std::unique_ptr<Baked>, kBakedSizes.size()> baked;

    // The pixel size spans ascent to descent: with ascent 800 and descent -200, 20 px gives a
    // scale of 0.02.
    float Scale(float px) const { return stbtt_ScaleForPixelHeight(&info, px); }

    float Kern(int a, int b) const {
        return static_cast<float>(stbtt_GetGlyphKernAdvance(&info, glyphIndex[a], glyphIndex[b]));
    }

    // Picks the first baked size not below `px`: 20 uses 24, and 24 uses 24 itself. Above 192 the
    // last atlas is enlarged.
    const Baked& BakedFor(float px) const {
        size_t i = 0;
        while (i + 1 < kBakedSizes.size() && kBakedSizes[i] < px) ++i;
        if (!baked[i]) baked[i] = Bake(kBakedSizes[i]);
        return *baked[i];
    }

    std::unique_ptr<Baked> Bake(float size) const {
        auto b = std::make_unique<Baked>();
        int oversample = size <= 32 ? 2 : 1;
        stbtt_pack_range ranges[2] = {};
        // A positive font_size means pixel height to stb_truetype, the same measure Scale uses, so
        // baked glyphs match the scaled advances.
        ranges[0].font_size = size;
        ranges[0].first_unicode_codepoint_in_range = kAsciiFirst;
        ranges[0].num_chars = kAsciiCount;
        ranges[0].chardata_for_range = b->chars.data();
        ranges[1].font_size = size;
        ranges[1].first_unicode_codepoint_in_range = kLatinFirst;
        ranges[1].num_chars = kLatinCount;
        ranges[1].chardata_for_range = b->chars.data() + kAsciiCount;
        // Grow the page until everything fits; glyph area grows with the square of the size.
        for (int w = 256; w <= 4096; w *= 2) {
            int h = w;
            // Clears what a failed attempt on a smaller page may have drawn.
            b->atlas.pixels.assign(static_cast<size_t>(w) * h, 0);
            stbtt_pack_context pc;
            if (!stbtt_PackBegin(&pc, b->atlas.pixels.data(), w, h, 0, 1, nullptr)) continue;
            stbtt_PackSetOversampling(&pc, oversample, oversample);
            int ok = stbtt_PackFontRanges(&pc, bytes.data(), 0, ranges, 2);
            stbtt_PackEnd(&pc);
            // The size is recorded only when both ranges fit; Layout adds no quads while the width
            // is 0.
            if (ok) {
                b->atlas.width = w;
                b->atlas.height = h;
                break;
            }
        }
        b->atlas.pixelSize = size;
        b->atlas.id = NextAtlasId();
        return b;
    }
};

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::~Font() = default;

std::shared_ptr<Font> Font::FromTtf(std::vector<unsigned char> bytes, std::string* error) {
    std::string why;
    auto impl = std::make_unique<Impl>();
    impl->bytes = std::move(bytes);
    // The order matters: stb_truetype reads the tables only after their ranges are known to lie
    // inside the file. An empty `why` afterwards means that its own set-up failed.
    if (!TableDirectoryFits(impl->bytes, why) || !stbtt_InitFont(&impl->info, impl->bytes.data(), 0)) {
        if (why.empty()) why = "font tables missing or unreadable";
        if (error) *error = why;
        return nullptr;
    }
    stbtt_GetFontVMetrics(&impl->info, &impl->ascent, &impl->descent, &impl->lineGap);
    // Scale divides by this difference, so it must be above zero.
    if (impl->ascent - impl->descent <= 0) {
        if (error) *error = "font has no vertical extent";
        return nullptr;
    }
    for (int s = 0; s < kGlyphCount; ++s) {
        // A character the font lacks gets index 0, the font's own missing-glyph shape.
        impl->glyphIndex[s] = stbtt_FindGlyphIndex(&impl->info, static_cast<int>(SlotCodepoint(s)));
        int adv = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&impl->info, impl->glyphIndex[s], &adv, &lsb);
        impl->advance[s] = adv;
    }
    return std::shared_ptr<Font>(new Font(std::move(impl)));
}

// Characters outside the set share the slot of '?', so that slot counts as present only for '?'
// itself.
bool Font::HasGlyph(uint32_t cp) { return GlyphSlot(cp) != '?' - kAsciiFirst || cp == '?'; }

float Font::Ascent(float px) const { return impl_->ascent * impl_->Scale(px); }
float Font::Descent(float px) const { return impl_->descent * impl_->Scale(px); }
float Font::LineHeight(float px) const {
    return (impl_->ascent - impl_->descent + impl_->lineGap) * impl_->Scale(px);
}

namespace {
// Splits decoded text into lines of glyph slots ('\r' dropped).
std::vector<std::vector<int>> Lines(std::string_view utf8) {
    // Starts with one line, so "a\n" gives two, the second empty, and a final line break adds to
    // the measured height.
    std::vector<std::vector<int>> lines(1);
    for (uint32_t cp : DecodeUtf8(utf8)) {
        if (cp == '\n') {
            lines.emplace_back();
        } else if (cp != '\r') {
            lines.back().push_back(GlyphSlot(cp));
        }
    }
    return lines;
}
}  // namespace

TextSize Font::MeasureText(std::string_view utf8, float px) const {
    if (utf8.empty() || px <= 0.0f) return {};
    float scale = impl_->Scale(px);
    float widest = 0.0f;
    auto lines = Lines(utf8);
    for (const auto& line : lines) {
        float units = 0.0f;
        for (size_t i = 0; i < line.size(); ++i) {
            units += static_cast<float>(impl_->advance[line[i]]);
            if (i + 1 < line.size()) units += impl_->Kern(line[i], line[i + 1]);
        }
        widest = std::max(widest, units * scale);
    }
    // The line gap counts only between lines. With ascent 800, descent -200 and gap 100 at 20 px,
    // three lines take 20 + 2 * 22 = 64.
    float height = Ascent(px) - Descent(px) + static_cast<float>(lines.size() - 1) * LineHeight(px);
    return {widest, height};
}

const FontAtlas& Font::AtlasFor(float px) const { return impl_->BakedFor(px).atlas; }

// Appends to `out` without clearing it. The quads' texture coordinates belong to the returned
// atlas, so draw them with that one.
const FontAtlas& Font::Layout(std::string_view utf8, float px, glm::vec2 position, glm::vec2 pivot,
                              std::vector<GlyphQuad>& out) const {
    const Baked& baked = impl_->BakedFor(px);
    if (utf8.empty() || px <= 0.0f || baked.atlas.width == 0) return baked.atlas;

    const float scale = impl_->Scale(px);
    const float k = px / baked.atlas.pixelSize;  // atlas pixels to screen pixels
    const float iw = 1.0f / static_cast<float>(baked.atlas.width);
    const float ih = 1.0f / static_cast<float>(baked.atlas.height);
    const TextSize box = MeasureText(utf8, px);
    const float left = position.x - pivot.x * box.width;
    // Y grows upwards here: pivot.y 0 puts the box's bottom edge at the position, 1 its top edge.
    const float top = position.y - pivot.y * box.height + box.height;

    auto lines = Lines(utf8);
    for (size_t l = 0; l < lines.size(); ++l) {
        const auto& line = lines[l];
        // Each line's own width is needed because pivot.x also aligns lines inside the box: at
        // 0.5, a 40-wide line in a 100-wide box starts 30 in.
        float lineUnits = 0.0f;
        for (size_t i = 0; i < line.size(); ++i) {
            lineUnits += static_cast<float>(impl_->advance[line[i]]);
            if (i + 1 < line.size()) lineUnits += impl_->Kern(line[i], line[i + 1]);
        }
        // Each line starts on a whole pixel: glyphs stay as crisp as they were baked.
        float penX = std::round(left + (box.width - lineUnits * scale) * pivot.x);
        float baseline = std::round(top - Ascent(px) - static_cast<float>(l) * LineHeight(px));
        for (size_t i = 0; i < line.size(); ++i) {
            const stbtt_packedchar& c = baked.chars[line[i]];
            if (c.x1 > c.x0 && c.y1 > c.y0) {
                GlyphQuad q;
                // The offsets grow downwards from the baseline, hence the subtraction. They give
                // the size at the baked scale, while the atlas rectangle is larger when
                // oversampled.
                q.p0 = {penX + c.xoff * k, baseline - c.yoff2 * k};
                q.p1 = {penX + c.xoff2 * k, baseline - c.yoff * k};
                // Atlas rows run downwards, so the quad's bottom corner takes the larger row, y1.
                q.uv0 = {c.x0 * iw, c.y1 * ih};
                q.uv1 = {c.x1 * iw, c.y0 * ih};
                out.push_back(q);
            }
            float units = static_cast<float>(impl_->advance[line[i]]);
            if (i + 1 < line.size()) units += impl_->Kern(line[i], line[i + 1]);
            // The pen moves even when a character added no quad, and is not rounded, so errors do
            // not pile up along the line.
            penX += units * scale;
        }
    }
    return baked.atlas;
}

// Gives one code point per character and U+FFFD for each byte that cannot start or complete one.
// The bytes C3 A9 give (3 << 6) | 0x29 = 233.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        auto b0 = static_cast<unsigned char>(s[i]);
        int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3Fu);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips only the lead byte, so C3 followed by 'A' gives U+FFFD and then 'A' instead of
            // losing the letter.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

}  // namespace engine

/*
 * Rasterises signed-distance shapes into a float RGBA picture and converts it to a byte sprite.
 * Shape builders return a distance function together with a box that bounds its covered pixels;
 * the combinators merge both. Fill walks the pixels of that box, turns distance into edge coverage
 * and blends the paint over what is there, so the order of fills decides what lies on top. Build
 * copies the result out and leaves the canvas as it was, so drawing can go on afterwards. A box
 * that is too small would clip a shape, so a change to a distance function needs its box checked
 * too.
 */
#include "engine/sprite_canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine::ui {

// Sizes below 1 are raised to 1, so there is always a pixel to address. px_ is sized from w_ and
// h_, which must therefore stay declared before it.
SpriteCanvas::SpriteCanvas(int width, int height)
    : w_(std::max(width, 1)), h_(std::max(height, 1)), px_(static_cast<size_t>(w_) * h_, glm::vec4(0.0f)) {}

void SpriteCanvas::Fill(const Shape& shape, const glm::vec4& color, glm::vec4 bounds) {
    Fill(
        shape, [color](glm::vec2) { return color; }, bounds);
}

void SpriteCanvas::Fill(const Shape& shape, const Paint& paint, glm::vec4 bounds) {
    const glm::vec4 own = shape.bounds();
    // Boxes that don't meet give a minimum above the maximum; the loops below then find few or no
    // pixels, and the distance test rejects those.
    bounds = {std::max(bounds.x, own.x), std::max(bounds.y, own.y), std::min(bounds.z, own.z),
              std::min(bounds.w, own.w)};
    // One pixel of room for the soft edge.
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.y)) - 1);
    // The cap keeps an unbounded box within what an int can hold before the cast.
    const int x1 = std::min(w_, static_cast<int>(std::ceil(std::min(bounds.z, 1e7f))) + 1);
    const int y1 = std::min(h_, static_cast<int>(std::ceil(std::min(bounds.w, 1e7f))) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            // Pixels are sampled at their centres, so pixel 0 is measured at 0.5.
            glm::vec2 p(x + 0.5f, y + 0.5f);
            // Coverage falls from 1 to 0 across the one pixel around the outline: distance -0.5
            // gives 1, 0 gives 0.5, 0.25 gives 0.25 and 0.5 gives 0.
            float cover = std::clamp(0.5f - shape(p), 0.0f, 1.0f);
            if (cover <= 0.0f) continue;
            glm::vec4 src = paint(p);
            float a = src.a * cover;
            if (a <= 0.0f) continue;
            glm::vec4& dst = px_[static_cast<size_t>(y) * w_ + x];
            // Colours are stored without alpha multiplied in, so they are weighted by alpha,
            // summed and divided by the new alpha. Half-opaque red over half-opaque blue gives
            // alpha 0.5 + 0.5 * 0.5 = 0.75 and a colour of 2/3 red, 1/3 blue. The skip above keeps
            // a zero alpha from reaching the division.
            float outA = a + dst.a * (1.0f - a);
            glm::vec3 rgb = (glm::vec3(src) * a + glm::vec3(dst) * dst.a * (1.0f - a)) / outA;
            dst = glm::vec4(rgb, outA);
        }
}

glm::vec4 SpriteCanvas::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return glm::vec4(0.0f);
    return px_[static_cast<size_t>(y) * w_ + x];
}

SpritePtr SpriteCanvas::Build(std::string name) const {
    auto s = std::make_shared<Sprite>();
    s->name = std::move(name);
    s->width = w_;
    s->height = h_;
    s->rgba.resize(static_cast<size_t>(w_) * h_ * 4);
    // Clamped before the cast, because a paint may return values outside 0 to 1 that would wrap in
    // a byte. 0.5 becomes 127.5 and rounds to 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < h_; ++y) {
        const glm::vec4* row = &px_[static_cast<size_t>(y) * w_];
        // The canvas counts rows from the bottom and the sprite from the top: with height 4, row 0
        // is written to row 3.
        uint8_t* out = &s->rgba[static_cast<size_t>(h_ - 1 - y) * w_ * 4];  // the first row is the top
        for (int x = 0; x < w_; ++x) {
            out[x * 4 + 0] = byte(row[x].r);
            out[x * 4 + 1] = byte(row[x].g);
            out[x * 4 + 2] = byte(row[x].b);
            out[x * 4 + 3] = byte(row[x].a);
        }
    }
    return s;
}

namespace {
// The boxes below reach half a pixel past the outline (where the cover ends) and one more pixel, so
// that rounding at the border never cuts a covered pixel off.
constexpr float kReach = 1.5f;

glm::vec4 Square(glm::vec2 c, float r) {
    r = std::abs(r) + kReach;
    return {c.x - r, c.y - r, c.x + r, c.y + r};
}

glm::vec4 Hull(glm::vec4 a, glm::vec4 b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

glm::vec4 Overlap(glm::vec4 a, glm::vec4 b) {
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::min(a.z, b.z), std::min(a.w, b.w)};
}

// A convex polygon's distance (the largest of its sides') stays under half a pixel out to the
// polygon with every side pushed out by that much, whose corners reach beyond the corners, far at
// a sharp one. Anything but a convex counter-clockwise outline may cover anything.
glm::vec4 PolygonBox(const std::vector<glm::vec2>& corners) {
    const size_t n = corners.size();
    if (n < 3) return SpriteCanvas::kEverywhere;
    std::vector<glm::vec2> outward(n);
    for (size_t i = 0; i < n; ++i) {
        glm::vec2 e = corners[(i + 1) % n] - corners[i];
        // A side this short has no dependable direction to normalise.
        if (glm::length(e) < 1e-4f) return SpriteCanvas::kEverywhere;
        e = glm::normalize(e);
        // The side's direction turned clockwise, which points out of a counter-clockwise outline:
        // a bottom side running along (1, 0) gives (0, -1).
        outward[i] = glm::vec2(e.y, -e.x);
    }
    glm::vec4 box{1e9f, 1e9f, -1e9f, -1e9f};
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 in = outward[(i + n - 1) % n], out = outward[i];
        const float turn = in.x * out.y - in.y * out.x;  // > 0 where the outline turns left
        // Near zero when the outline doubles back on itself, where the pushed-out sides would meet
        // endlessly far away.
        const float meet = 1.0f + glm::dot(in, out);
        if (turn < 0.0f || meet < 1e-4f) return SpriteCanvas::kEverywhere;
        // Where the two neighbouring sides meet once both are pushed out by kReach. For a square's
        // corner at (10, 0) the normals are (0, -1) and (1, 0), meet is 1, and the point lands on
        // (11.5, -1.5).
        const glm::vec2 corner = corners[i] + (in + out) * (kReach / meet);
        box = Hull(box, {corner.x - kReach, corner.y - kReach, corner.x + kReach, corner.y + kReach});
    }
    return box;
}
}  // namespace

SpriteCanvas::Shape SpriteCanvas::Circle(glm::vec2 c, float r) {
    return Shape([c, r](glm::vec2 p) { return glm::length(p - c) - r; }, Square(c, r));
}

SpriteCanvas::Shape SpriteCanvas::Ring(glm::vec2 c, float r, float width) {
    // The band straddles r by half the width on each side: r 10 and width 4 cover radii 8 to 12.
    return Shape([c, r, width](glm::vec2 p) { return std::abs(glm::length(p - c) - r) - width * 0.5f; },
                 Square(c, std::abs(r) + std::abs(width) * 0.5f));
}

SpriteCanvas::Shape SpriteCanvas::RoundedBox(glm::vec2 mn, glm::vec2 mx, float radius) {
    glm::vec2 c = (mn + mx) * 0.5f, half = (mx - mn) * 0.5f;
    // Limited to half the shorter side, where the ends become round. mn must not exceed mx on
    // either axis, since std::clamp needs an upper limit of at least 0.
    radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    return Shape(
        [c, half, radius](glm::vec2 p) {
            // Measures from an inner box shrunk by the radius, then takes the radius off again.
            // With half (10, 5) and radius 2, a point 12 right of the centre has q (4, -3) and
            // distance 4 - 2 = 2; the centre has q (-8, -3) and distance -3 - 2 = -5.
            glm::vec2 q = glm::abs(p - c) - half + radius;
            return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - radius;
        },
        {c.x - std::abs(half.x) - kReach, c.y - std::abs(half.y) - kReach, c.x + std::abs(half.x) + kReach,
         c.y + std::abs(half.y) + kReach});
}

SpriteCanvas::Shape SpriteCanvas::Wedge(glm::vec2 c, float r, float fromDeg, float toDeg) {
    // Adding two turns keeps the remainder positive across the zero direction: from 350 to 10
    // gives 380, so 20. Equal directions, or a whole turn apart, give 0 and mean the full disc,
    // not an empty slice.
    float span = std::fmod(toDeg - fromDeg + 720.0f, 360.0f);
    if (span == 0.0f) return Circle(c, r);
    glm::vec2 f(std::cos(glm::radians(fromDeg)), std::sin(glm::radians(fromDeg)));
    glm::vec2 t(std::cos(glm::radians(toDeg)), std::sin(glm::radians(toDeg)));
    const bool wide = span > 180.0f;
    return Shape(
        [c, r, f, t, wide](glm::vec2 p) {
            glm::vec2 d = p - c;
            // f and t have length 1, so each cross product is the distance in pixels from the line
            // along that side.
            float afterFrom = -(f.x * d.y - f.y * d.x);  // <= 0: counter-clockwise of the first side
            float beforeTo = -(d.x * t.y - d.y * t.x);   // <= 0: clockwise of the second side
            // Up to half a turn, a point must lie within both sides, so the larger value decides.
            // Beyond that the slice is everything except the narrow gap, and being within either
            // side is enough.
            float angle = wide ? std::min(afterFrom, beforeTo) : std::max(afterFrom, beforeTo);
            return std::max(glm::length(d) - r, angle);
        },
        Square(c, r));  // never more than the disc
}

SpriteCanvas::Shape SpriteCanvas::Polygon(std::vector<glm::vec2> corners) {
    // Must be worked out before the lambda below takes the corners by move.
    const glm::vec4 box = PolygonBox(corners);
    return Shape(
        [corners = std::move(corners)](glm::vec2 p) {
            float d = -1e9f;
            const size_t n = corners.size();
            for (size_t i = 0; i < n; ++i) {
                glm::vec2 a = corners[i], b = corners[(i + 1) % n];
                glm::vec2 e = glm::normalize(b - a);
                glm::vec2 outward(e.y, -e.x);
                // The largest side distance wins, so a point is inside only when it lies behind
                // every side.
                d = std::max(d, glm::dot(p - a, outward));
            }
            return d;
        },
        box);
}

SpriteCanvas::Shape SpriteCanvas::Capsule(glm::vec2 a, glm::vec2 b, float halfWidth) {
    const float reach = std::abs(halfWidth) + kReach;
    return Shape(
        [a, b, halfWidth](glm::vec2 p) {
            glm::vec2 ab = b - a;
            // The nearest point on the segment, as a fraction from a to b; equal ends use 0 and
            // give a disc. For a (0, 0), b (10, 0), half width 2 and p (13, 4), 1.3 is clamped to
            // 1, and the distance is 5 - 2 = 3.
            float t = glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f)
                                              : 0.0f;
            return glm::length(p - (a + ab * t)) - halfWidth;
        },
        {std::min(a.x, b.x) - reach, std::min(a.y, b.y) - reach, std::max(a.x, b.x) + reach,
         std::max(a.y, b.y) + reach});
}

// Covered by the union: covered by either; by the intersection: by both; by a minus b: by a.
SpriteCanvas::Shape SpriteCanvas::Union(Shape a, Shape b) {
    // Both boxes are read before the shapes are moved into the lambda. One unbounded shape makes
    // the whole union unbounded.
    const glm::vec4 box = Hull(a.bounds(), b.bounds());
    return Shape([a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::min(a(p), b(p)); }, box);
}

SpriteCanvas::Shape SpriteCanvas::Intersect(Shape a, Shape b) {
    // A single bounded shape is enough to bound the result.
    const glm::vec4 box = Overlap(a.bounds(), b.bounds());
    return Shape([a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::max(a(p), b(p)); }, box);
}

SpriteCanvas::Shape SpriteCanvas::Subtract(Shape a, Shape b) {
    const glm::vec4 box = a.bounds();
    // Negating b swaps its inside and outside. The maximum is never below a's own distance, so a's
    // box still holds.
    return Shape([a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::max(a(p), -b(p)); }, box);
}

SpriteCanvas::Paint SpriteCanvas::Vertical(glm::vec4 bottom, glm::vec4 top, float y0, float y1) {
    return [bottom, top, y0, y1](glm::vec2 p) {
        // Below y0 the colour stays bottom and above y1 it stays top; with y0 10 and y1 30, height
        // 15 gives t = 0.25. Equal heights give the bottom colour everywhere instead of dividing
        // by zero.
        float t = y1 != y0 ? std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
        return glm::mix(bottom, top, t);
    };
}

}  // namespace engine::ui

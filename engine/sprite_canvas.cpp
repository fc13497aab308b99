#include "engine/sprite_canvas.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine::ui {

SpriteCanvas::SpriteCanvas(int width, int height)
    : w_(std::max(width, 1)), h_(std::max(height, 1)), px_(static_cast<size_t>(w_) * h_, glm::vec4(0.0f)) {}

void SpriteCanvas::Fill(const Shape& shape, const glm::vec4& color, glm::vec4 bounds) {
    Fill(
        shape, [color](glm::vec2) { return color; }, bounds);
}

void SpriteCanvas::Fill(const Shape& shape, const Paint& paint, glm::vec4 bounds) {
    // One pixel of room for the soft edge.
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.x)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.y)) - 1);
    const int x1 = std::min(w_, static_cast<int>(std::ceil(std::min(bounds.z, 1e7f))) + 1);
    const int y1 = std::min(h_, static_cast<int>(std::ceil(std::min(bounds.w, 1e7f))) + 1);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            glm::vec2 p(x + 0.5f, y + 0.5f);
            float cover = std::clamp(0.5f - shape(p), 0.0f, 1.0f);
            if (cover <= 0.0f) continue;
            glm::vec4 src = paint(p);
            float a = src.a * cover;
            if (a <= 0.0f) continue;
            glm::vec4& dst = px_[static_cast<size_t>(y) * w_ + x];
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
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < h_; ++y) {
        const glm::vec4* row = &px_[static_cast<size_t>(y) * w_];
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

SpriteCanvas::Shape SpriteCanvas::Circle(glm::vec2 c, float r) {
    return [c, r](glm::vec2 p) { return glm::length(p - c) - r; };
}

SpriteCanvas::Shape SpriteCanvas::Ring(glm::vec2 c, float r, float width) {
    return [c, r, width](glm::vec2 p) { return std::abs(glm::length(p - c) - r) - width * 0.5f; };
}

SpriteCanvas::Shape SpriteCanvas::RoundedBox(glm::vec2 mn, glm::vec2 mx, float radius) {
    glm::vec2 c = (mn + mx) * 0.5f, half = (mx - mn) * 0.5f;
    radius = std::clamp(radius, 0.0f, std::min(half.x, half.y));
    return [c, half, radius](glm::vec2 p) {
        glm::vec2 q = glm::abs(p - c) - half + radius;
        return glm::length(glm::max(q, 0.0f)) + std::min(std::max(q.x, q.y), 0.0f) - radius;
    };
}

SpriteCanvas::Shape SpriteCanvas::Wedge(glm::vec2 c, float r, float fromDeg, float toDeg) {
    float span = std::fmod(toDeg - fromDeg + 720.0f, 360.0f);
    if (span == 0.0f) return Circle(c, r);
    glm::vec2 f(std::cos(glm::radians(fromDeg)), std::sin(glm::radians(fromDeg)));
    glm::vec2 t(std::cos(glm::radians(toDeg)), std::sin(glm::radians(toDeg)));
    const bool wide = span > 180.0f;
    return [c, r, f, t, wide](glm::vec2 p) {
        glm::vec2 d = p - c;
        float afterFrom = -(f.x * d.y - f.y * d.x);  // <= 0: counter-clockwise of the first side
        float beforeTo = -(d.x * t.y - d.y * t.x);   // <= 0: clockwise of the second side
        float angle = wide ? std::min(afterFrom, beforeTo) : std::max(afterFrom, beforeTo);
        return std::max(glm::length(d) - r, angle);
    };
}

SpriteCanvas::Shape SpriteCanvas::Polygon(std::vector<glm::vec2> corners) {
    return [corners = std::move(corners)](glm::vec2 p) {
        float d = -1e9f;
        const size_t n = corners.size();
        for (size_t i = 0; i < n; ++i) {
            glm::vec2 a = corners[i], b = corners[(i + 1) % n];
            glm::vec2 e = glm::normalize(b - a);
            glm::vec2 outward(e.y, -e.x);
            d = std::max(d, glm::dot(p - a, outward));
        }
        return d;
    };
}

SpriteCanvas::Shape SpriteCanvas::Capsule(glm::vec2 a, glm::vec2 b, float halfWidth) {
    return [a, b, halfWidth](glm::vec2 p) {
        glm::vec2 ab = b - a;
        float t =
            glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
        return glm::length(p - (a + ab * t)) - halfWidth;
    };
}

SpriteCanvas::Shape SpriteCanvas::Union(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::min(a(p), b(p)); };
}

SpriteCanvas::Shape SpriteCanvas::Intersect(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::max(a(p), b(p)); };
}

SpriteCanvas::Shape SpriteCanvas::Subtract(Shape a, Shape b) {
    return [a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::max(a(p), -b(p)); };
}

SpriteCanvas::Paint SpriteCanvas::Vertical(glm::vec4 bottom, glm::vec4 top, float y0, float y1) {
    return [bottom, top, y0, y1](glm::vec2 p) {
        float t = y1 != y0 ? std::clamp((p.y - y0) / (y1 - y0), 0.0f, 1.0f) : 0.0f;
        return glm::mix(bottom, top, t);
    };
}

}  // namespace engine::ui

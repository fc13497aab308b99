#pragma once
// Pictures drawn in code for the UI (no downloaded art): shapes given as signed distances, filled
// with smooth edges into an RGBA picture that an Image shows.
//
// Coordinates are pixels with the origin at the picture's bottom-left corner and y up, like the
// screen; angles are degrees counter-clockwise from +x. A shape is a function returning the signed
// distance (pixels) from a point to its outline: negative inside.
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/ui.h"

namespace engine::ui {

class SpriteCanvas {
public:
    static constexpr glm::vec4 kEverywhere{-1e9f, -1e9f, 1e9f, 1e9f};

    // A signed distance with the box (min x, min y, max x, max y) outside which it is at least half a
    // pixel: nothing there is covered, so a fill looks at the box only. A shape made from a bare
    // function may cover anything.
    class Shape {
    public:
        Shape() = default;
        Shape(std::nullptr_t) {}
        template <class F, class = std::enable_if_t<std::is_invocable_r_v<float, F&, glm::vec2> &&
                                                    !std::is_same_v<std::decay_t<F>, Shape>>>
        Shape(F f, glm::vec4 bounds = kEverywhere) : distance_(std::move(f)), bounds_(bounds) {}

        float operator()(glm::vec2 p) const { return distance_(p); }
        explicit operator bool() const { return static_cast<bool>(distance_); }
        glm::vec4 bounds() const { return bounds_; }

    private:
        std::function<float(glm::vec2)> distance_;
        glm::vec4 bounds_ = kEverywhere;
    };
    using Paint = std::function<glm::vec4(glm::vec2)>;

    SpriteCanvas(int width, int height);

    int width() const { return w_; }
    int height() const { return h_; }
    glm::vec2 centre() const { return glm::vec2(w_, h_) * 0.5f; }

    // Paints the shape over what is there (straight alpha, "over"). `bounds` (min x, min y, max x,
    // max y) limits the pixels looked at, as does the shape's own box; the default is the whole picture.
    void Fill(const Shape& shape, const glm::vec4& color, glm::vec4 bounds = kEverywhere);
    void Fill(const Shape& shape, const Paint& paint, glm::vec4 bounds = kEverywhere);
    // A square around a point, for `bounds`.
    static glm::vec4 Around(glm::vec2 c, float r) { return {c.x - r, c.y - r, c.x + r, c.y + r}; }
    // The colour at a pixel (tests).
    glm::vec4 At(int x, int y) const;

    SpritePtr Build(std::string name) const;

    // Shapes.
    static Shape Circle(glm::vec2 c, float r);
    static Shape Ring(glm::vec2 c, float r, float width);  // centred on radius r
    static Shape RoundedBox(glm::vec2 min, glm::vec2 max, float radius);
    // The slice of a disc between two directions, counter-clockwise from `fromDeg` to `toDeg`.
    static Shape Wedge(glm::vec2 c, float r, float fromDeg, float toDeg);
    // A convex polygon, corners counter-clockwise.
    static Shape Polygon(std::vector<glm::vec2> corners);
    // A thick line with round ends.
    static Shape Capsule(glm::vec2 a, glm::vec2 b, float halfWidth);
    static Shape Union(Shape a, Shape b);
    static Shape Intersect(Shape a, Shape b);
    static Shape Subtract(Shape a, Shape b);

    // Paints.
    static Paint Vertical(glm::vec4 bottom, glm::vec4 top, float y0, float y1);

private:
    int w_, h_;
    std::vector<glm::vec4> px_;  // straight alpha, rows from the bottom
};

}  // namespace engine::ui

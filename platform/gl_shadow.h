#pragma once
// Where the shadow map looks: an orthographic light camera fitted around the boxes the player can
// see. Pure math (no GL), private to the renderer.
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "platform/gl_renderer.h"

namespace platform::gl {

struct ShadowCamera {
    bool valid = false;       // false: nothing visible to shadow
    glm::mat4 viewProj{1.0f};
    float texelWorld = 0.0f;  // world size of one shadow-map texel
    // Where it looks, in the light's space: the square's corner and side, the depth range.
    glm::mat4 light{1.0f};
    glm::vec2 origin{0.0f};
    float extent = 0.0f;
    float nearZ = 0.0f, farZ = 0.0f;
};

// Whether `outer` sees all that `inner` sees (both looking along the same light).
bool Covers(const ShadowCamera& outer, const ShadowCamera& inner);
// `fit` with room to spare: its square `margin` world units wider each way (rounded to whole texels
// of a map `mapSize` texels wide) and its depth range `depthMargin` units deeper each way. A shadow
// map drawn through it still serves while the view glides within the margin.
ShadowCamera Widened(const ShadowCamera& fit, float margin, float depthMargin, int mapSize);

// Covers every box that is inside the camera's view (as casters: also whatever stands between
// them and the light). The covered square is rounded up to whole steps and moved in whole texels,
// so shadow edges do not crawl while the camera glides. Boxes are unit cubes moved by a matrix,
// added one by one (wherever they are kept).
class ShadowFit {
public:
    ShadowFit(const glm::mat4& view, const glm::mat4& projection, glm::vec3 lightDirection);
    void Add(const glm::mat4& box);
    ShadowCamera Finish(int mapSize) const;

private:
    glm::mat4 view_, projection_, viewProj_, light_;
    glm::mat3 light3_;
    bool ok_ = false;
    glm::vec3 sceneMin_, sceneMax_;
    float nearestZ_, farthestZ_;
};

ShadowCamera FitShadowCamera(const glm::mat4& view, const glm::mat4& projection, glm::vec3 lightDirection,
                             const std::vector<BoxInstance>& boxes, int mapSize);

}  // namespace platform::gl

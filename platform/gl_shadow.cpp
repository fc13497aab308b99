/*
 * Finds the part of the camera's view that holds boxes and wraps an orthographic light projection
 * round it. One pass over the boxes gathers their bounds in light space and the view-space depth
 * range of those on screen. That range cuts a slice out of the view volume, whose corners are
 * turned into light space and clipped against the box bounds. The result becomes a square aligned
 * to texels, and each early return leaves the result's valid flag false.
 */
#include "platform/gl_shadow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace platform::gl {

ShadowCamera FitShadowCamera(const glm::mat4& view, const glm::mat4& projection, glm::vec3 lightDirection,
                             const std::vector<BoxInstance>& boxes, int mapSize) {
    ShadowCamera out;
    if (boxes.empty() || mapSize <= 0 || glm::length(lightDirection) < 1e-6f) return out;

    const glm::vec3 d = glm::normalize(lightDirection);
    // lookAt crosses the direction with up, so a light within about 8 degrees of vertical takes
    // the x axis instead; parallel vectors would give a degenerate matrix.
    const glm::vec3 up = std::abs(d.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    const glm::mat4 light = glm::lookAt(glm::vec3(0.0f), d, up);
    const glm::mat3 light3(light);

    const glm::mat4 viewProj = projection * view;
    constexpr float inf = std::numeric_limits<float>::infinity();
    glm::vec3 sceneMin(inf), sceneMax(-inf);
    float nearestZ = -inf, farthestZ = inf;  // view-space z of the boxes (the camera looks down -z)
    for (const BoxInstance& b : boxes) {
        const glm::mat4& m = b.model;
        const glm::vec3 c(m[3]);
        const glm::vec3 lc = light3 * c;
        // The model columns are the full edges of a unit cube, so half the sum of their absolute
        // values is the box's half-size along the light axes. Edges 3, 1 and 1 aligned with the
        // light give 1.5, 0.5 and 0.5.
        const glm::vec3 e = 0.5f * (glm::abs(light3 * glm::vec3(m[0])) + glm::abs(light3 * glm::vec3(m[1])) +
                                    glm::abs(light3 * glm::vec3(m[2])));
        sceneMin = glm::min(sceneMin, lc - e);
        sceneMax = glm::max(sceneMax, lc + e);
        // Only boxes on screen bound the depth slice; the sea far off to the side must not stretch it.
        const float r = 0.5f * (glm::length(glm::vec3(m[0])) + glm::length(glm::vec3(m[1])) + glm::length(glm::vec3(m[2])));
        const glm::vec4 clip = viewProj * glm::vec4(c, 1.0f);
        if (clip.w <= 1e-6f) continue;
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        // A bounding sphere's radius in NDC. With r = 1, a projection scale of 1.5 and w = 10 it
        // is 0.15, so a centre at x = 1.1 still counts as on screen.
        const glm::vec2 reach = r * glm::abs(glm::vec2(projection[0][0], projection[1][1])) / clip.w;
        if (std::abs(ndc.x) - reach.x > 1.0f || std::abs(ndc.y) - reach.y > 1.0f) continue;
        const float vz = (view * glm::vec4(c, 1.0f)).z;
        nearestZ = std::max(nearestZ, vz + r);
        farthestZ = std::min(farthestZ, vz - r);
    }
    // With no box on screen nearestZ and farthestZ keep their infinities, which makes the sum
    // infinite or NaN. One test therefore covers that case and bad matrices too.
    if (!std::isfinite(sceneMin.x + sceneMax.x + nearestZ + farthestZ)) return out;

    // The slice of the view volume that holds boxes, seen from the light.
    auto ndcDepth = [&](float vz) {
        glm::vec4 p = projection * glm::vec4(0.0f, 0.0f, vz, 1.0f);
        // A depth at or behind the eye has no usable projection, so it becomes the near plane.
        if (p.w <= 1e-6f) return -1.0f;
        return std::clamp(p.z / p.w, -1.0f, 1.0f);
    };
    const glm::mat4 inverseViewProj = glm::inverse(viewProj);
    glm::vec2 viewMin(inf), viewMax(-inf);
    for (float z : {ndcDepth(nearestZ), ndcDepth(farthestZ)})
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f}) {
                glm::vec4 p = inverseViewProj * glm::vec4(x, y, z, 1.0f);
                glm::vec3 lp = light3 * (glm::vec3(p) / p.w);
                viewMin = glm::min(viewMin, glm::vec2(lp));
                viewMax = glm::max(viewMax, glm::vec2(lp));
            }

    const glm::vec2 lo = glm::max(viewMin, glm::vec2(sceneMin));
    const glm::vec2 hi = glm::min(viewMax, glm::vec2(sceneMax));
    if (!(lo.x < hi.x && lo.y < hi.y)) return out;

    constexpr float kStep = 2.0f;  // world units the covered square grows by
    float extent = std::max(hi.x - lo.x, hi.y - lo.y);
    // An extent of 7.3 becomes 8, and small camera moves mostly keep that size, so the texel size
    // holds still as well.
    extent = std::max(kStep, std::ceil(extent / kStep) * kStep);
    const float texel = extent / static_cast<float>(mapSize);
    const glm::vec2 centre = 0.5f * (lo + hi);
    const float x0 = std::floor((centre.x - 0.5f * extent) / texel) * texel;
    const float y0 = std::floor((centre.y - 0.5f * extent) / texel) * texel;

    constexpr float kMargin = 1.0f;
    // The light looks down -z, so the largest z is nearest. Scene z from -20 to 5 gives near -6
    // and far 21. Using the bounds of all boxes here keeps off-screen casters in depth range.
    const glm::mat4 proj = glm::ortho(x0, x0 + extent, y0, y0 + extent, -sceneMax.z - kMargin, -sceneMin.z + kMargin);
    out.viewProj = proj * light;
    out.texelWorld = texel;
    out.valid = true;
    return out;
}

}  // namespace platform::gl

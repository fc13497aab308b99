/*
 * Fits an orthographic light camera around the boxes a view can see. The constructor fixes a
 * rotation into light space, Add grows two sets of bounds from box matrices, and Finish intersects
 * them into a square snapped to texels; FitShadowCamera runs the three in that order. Covers and
 * Widened let a caller keep a roomier camera and test whether it still holds a later fit.
 */
#include "platform/gl_shadow.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

namespace platform::gl {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
}

// The bounds start inside out, so the first box replaces them and an untouched bound stays
// infinite. A direction near zero leaves ok_ false: Add then does nothing and Finish returns an
// invalid camera.
ShadowFit::ShadowFit(const glm::mat4& view, const glm::mat4& projection, glm::vec3 lightDirection)
    : view_(view), projection_(projection), viewProj_(projection * view), sceneMin_(kInf), sceneMax_(-kInf),
      nearestZ_(-kInf), farthestZ_(kInf) {
    // View-space z of the boxes: the camera looks down -z.
    if (glm::length(lightDirection) < 1e-6f) return;
    const glm::vec3 d = glm::normalize(lightDirection);
    const glm::vec3 up = std::abs(d.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    light_ = glm::lookAt(glm::vec3(0.0f), d, up);
    light3_ = glm::mat3(light_);
    ok_ = true;
}

void ShadowFit::Add(const glm::mat4& m) {
    if (!ok_) return;
    const glm::vec3 c(m[3]);
    const glm::vec3 lc = light3_ * c;
    // The matrix columns are the cube's edges; half the sum of their absolute light-space parts is
    // the half size of the box around it. An edge of length 2 lying at 45 degrees between two axes
    // adds about 0.71 to both.
    const glm::vec3 e = 0.5f * (glm::abs(light3_ * glm::vec3(m[0])) + glm::abs(light3_ * glm::vec3(m[1])) +
                                glm::abs(light3_ * glm::vec3(m[2])));
    sceneMin_ = glm::min(sceneMin_, lc - e);
    sceneMax_ = glm::max(sceneMax_, lc + e);
    // Only boxes on screen bound the depth slice; the sea far off to the side must not stretch it.
    const float r = 0.5f * (glm::length(glm::vec3(m[0])) + glm::length(glm::vec3(m[1])) + glm::length(glm::vec3(m[2])));
    const glm::vec4 clip = viewProj_ * glm::vec4(c, 1.0f);
    // A centre at or behind the camera has no usable divide by w. The box has already widened the
    // scene bounds, so it still counts as a caster.
    if (clip.w <= 1e-6f) return;
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    const glm::vec2 reach = r * glm::abs(glm::vec2(projection_[0][0], projection_[1][1])) / clip.w;
    if (std::abs(ndc.x) - reach.x > 1.0f || std::abs(ndc.y) - reach.y > 1.0f) return;
    const float vz = (view_ * glm::vec4(c, 1.0f)).z;
    nearestZ_ = std::max(nearestZ_, vz + r);
    farthestZ_ = std::min(farthestZ_, vz - r);
}

ShadowCamera ShadowFit::Finish(int mapSize) const {
    ShadowCamera out;
    // With no box on screen nearestZ_ and farthestZ_ are still infinite, which makes the sum
    // infinite or NaN.
    if (!ok_ || mapSize <= 0 || !std::isfinite(sceneMin_.x + sceneMax_.x + nearestZ_ + farthestZ_)) return out;

    // The slice of the view volume that holds boxes, seen from the light.
    auto ndcDepth = [&](float vz) {
        glm::vec4 p = projection_ * glm::vec4(0.0f, 0.0f, vz, 1.0f);
        // Add pushes the near end out by the box radius, possibly behind the camera; it then falls
        // back to the near plane.
        if (p.w <= 1e-6f) return -1.0f;
        return std::clamp(p.z / p.w, -1.0f, 1.0f);
    };
    const glm::mat4 inverseViewProj = glm::inverse(viewProj_);
    glm::vec2 viewMin(kInf), viewMax(-kInf);
    for (float z : {ndcDepth(nearestZ_), ndcDepth(farthestZ_)})
        for (float y : {-1.0f, 1.0f})
            for (float x : {-1.0f, 1.0f}) {
                glm::vec4 p = inverseViewProj * glm::vec4(x, y, z, 1.0f);
                glm::vec3 lp = light3_ * (glm::vec3(p) / p.w);
                viewMin = glm::min(viewMin, glm::vec2(lp));
                viewMax = glm::max(viewMax, glm::vec2(lp));
            }

    const glm::vec2 lo = glm::max(viewMin, glm::vec2(sceneMin_));
    const glm::vec2 hi = glm::min(viewMax, glm::vec2(sceneMax_));
    if (!(lo.x < hi.x && lo.y < hi.y)) return out;

    constexpr float kStep = 2.0f;  // world units the covered square grows by
    float extent = std::max(hi.x - lo.x, hi.y - lo.y);
    // A side of 15.2 becomes 16, so a 1024 map has texels of 1/64, and a corner at -4.99 snaps to
    // -5. The texel size holds while the side stays within one step.
    extent = std::max(kStep, std::ceil(extent / kStep) * kStep);
    const float texel = extent / static_cast<float>(mapSize);
    const glm::vec2 centre = 0.5f * (lo + hi);
    const float x0 = std::floor((centre.x - 0.5f * extent) / texel) * texel;
    const float y0 = std::floor((centre.y - 0.5f * extent) / texel) * texel;

    constexpr float kMargin = 1.0f;
    out.light = light_;
    out.origin = {x0, y0};
    out.extent = extent;
    // The light looks down -z, so the greatest z is nearest: z from -20 to 5 gives near -6 and far
    // 21.
    out.nearZ = -sceneMax_.z - kMargin;
    out.farZ = -sceneMin_.z + kMargin;
    out.viewProj = glm::ortho(x0, x0 + extent, y0, y0 + extent, out.nearZ, out.farZ) * light_;
    out.texelWorld = texel;
    out.valid = true;
    return out;
}

bool Covers(const ShadowCamera& outer, const ShadowCamera& inner) {
    // Origins and depths can be compared only within one light space, hence the exact match of the
    // matrices.
    if (!outer.valid || !inner.valid || outer.light != inner.light) return false;
    return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
           inner.origin.x + inner.extent <= outer.origin.x + outer.extent &&
           inner.origin.y + inner.extent <= outer.origin.y + outer.extent && inner.nearZ >= outer.nearZ &&
           inner.farZ <= outer.farZ;
}

// An extent of 12 with margin 2 becomes 16. The wider side changes the texel size, so the corner
// is snapped again on the new grid. An invalid fit comes back unchanged.
ShadowCamera Widened(const ShadowCamera& fit, float margin, float depthMargin, int mapSize) {
    ShadowCamera out = fit;
    if (!fit.valid || mapSize <= 0) return out;
    out.extent = fit.extent + 2.0f * margin;
    const float texel = out.extent / static_cast<float>(mapSize);
    out.origin = glm::floor((fit.origin - glm::vec2(margin)) / texel) * texel;
    out.nearZ = fit.nearZ - depthMargin;
    out.farZ = fit.farZ + depthMargin;
    out.viewProj = glm::ortho(out.origin.x, out.origin.x + out.extent, out.origin.y, out.origin.y + out.extent, out.nearZ,
                              out.farZ) *
                   fit.light;
    out.texelWorld = texel;
    return out;
}

ShadowCamera FitShadowCamera(const glm::mat4& view, const glm::mat4& projection, glm::vec3 lightDirection,
                             const std::vector<BoxInstance>& boxes, int mapSize) {
    ShadowFit fit(view, projection, lightDirection);
    for (const BoxInstance& b : boxes) fit.Add(b.model);
    return fit.Finish(mapSize);
}

}  // namespace platform::gl

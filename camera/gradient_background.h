#pragma once
// Fills a camera's background with a colour gradient (horizontal, vertical or radial) drawn by the
// shader "Hidden/GradientBackground" on a full-screen quad after the opaque geometry, behind it.
// Optionally baked once into a screen-sized texture. Shader inputs change only when marked dirty.
#include <array>
#include <memory>
#include <vector>

#include "engine/game_object.h"
#include "engine/render.h"

namespace hopper {

struct GradientColorKey {
    glm::vec4 color{1.0f};
    float time = 0.0f;
};
struct Gradient {
    std::vector<GradientColorKey> colorKeys{{glm::vec4(1.0f), 0.0f}, {glm::vec4(1.0f), 1.0f}};
};

enum class GradientType { Horizontal = 0, Vertical = 1, Radial = 2, RadialAspectFitWidth = 3, RadialAspectFitHeight = 4 };

class GradientBackground : public engine::Behaviour<GradientBackground> {
public:
    static constexpr int MaximumColors = 6;

    Gradient gradient;
    GradientType gradientType = GradientType::Horizontal;
    bool InvertDirection = false;
    float RadialOriginX = 0.5f;
    float RadialOriginY = 0.5f;
    bool UseBakedRenderTexture = false;

    void SetDirty() { isDirty_ = true; }
    // The editor's reset of the component: apply the defaults once.
    void Reset();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    // Read by tests and the renderer bridge.
    const std::shared_ptr<engine::Material>& gradientMaterial() const { return backgroundGradientMaterial_; }
    const std::shared_ptr<engine::Material>& bakedMaterial() const { return backgroundRenderBakedTextureMaterial_; }
    const std::shared_ptr<engine::CommandBuffer>& commandBuffer() const { return commandBuffer_; }
    const std::shared_ptr<engine::RenderTexture>& bakeTexture() const { return backgroundBakeRenderTexture_; }

    GradientBackground() = default;
    GradientBackground(const GradientBackground& o)
        : Behaviour(o), gradient(o.gradient), gradientType(o.gradientType), InvertDirection(o.InvertDirection),
          RadialOriginX(o.RadialOriginX), RadialOriginY(o.RadialOriginY), UseBakedRenderTexture(o.UseBakedRenderTexture),
          resetCalled_(o.resetCalled_) {}

private:
    void Create();
    void FillCommandBuffer();
    void UpdateMaterial();
    void RebakeRenderTexture();

    bool created_ = false;
    engine::Camera* ownCamera_ = nullptr;
    std::shared_ptr<engine::CommandBuffer> commandBuffer_;
    std::shared_ptr<engine::TriangleMesh> fullScreenMesh_;
    std::shared_ptr<engine::Material> backgroundGradientMaterial_;
    std::shared_ptr<engine::Material> backgroundRenderBakedTextureMaterial_;
    int idColors_ = 0, idTimes_ = 0, idSize_ = 0, idRatioWH_ = 0, idRatioHW_ = 0, idOrigin_ = 0, idInvert_ = 0;
    std::array<glm::vec4, MaximumColors> colorArray_{};
    std::array<float, MaximumColors> timeArray_{};
    engine::CameraClearFlags originalCameraClearFlags_ = engine::CameraClearFlags::Skybox;
    std::shared_ptr<engine::RenderTexture> backgroundBakeRenderTexture_;
    std::shared_ptr<engine::CommandBuffer> bakeRenderTextureCommandBuffer_;
    glm::ivec2 currentScreenSize_{0};
    bool isDirty_ = false;
    bool warnedNoKeys_ = false;  // the empty gradient was reported
    bool resetCalled_ = false;
    bool forcedDirtyInSecondFrame_ = false;
};

}  // namespace hopper

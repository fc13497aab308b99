/*
 * Draws a gradient behind the scene through a command buffer attached to the object's camera.
 * Create builds the quad, materials and buffer once, OnEnable and OnDisable attach and detach the
 * buffer, and Update sends the settings to the shader when they are marked dirty. In baked mode
 * the gradient is first rendered into a texture, which the camera's buffer then draws, and a
 * change of screen size forces a new bake.
 */
#include "camera/gradient_background.h"

#include <algorithm>
#include <stdexcept>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/world.h"

namespace hopper {

namespace {
const char* KeywordOf(GradientType t) {
    switch (t) {
        case GradientType::Horizontal: return "HORIZONTAL_GRADIENT";
        case GradientType::Vertical: return "VERTICAL_GRADIENT";
        case GradientType::Radial: return "RADIAL_FIT_GRADIENT";
        case GradientType::RadialAspectFitWidth: return "RADIAL_ASPECT_WIDTH_GRADIENT";
        case GradientType::RadialAspectFitHeight: return "RADIAL_ASPECT_HEIGHT_GRADIENT";
    }
    // Reached when the field holds a number outside the enum; UpdateMaterial catches it.
    throw std::out_of_range("gradientType");
}
}  // namespace

void GradientBackground::Awake() {
    if (!created_) Create();
}

void GradientBackground::Create() {
    created_ = true;
    ownCamera_ = GetComponent<engine::Camera>();
    idColors_ = engine::Shader::PropertyToID("_GradientColors");
    idTimes_ = engine::Shader::PropertyToID("_GradientTimes");
    idSize_ = engine::Shader::PropertyToID("_GradientColorsSize");
    idRatioWH_ = engine::Shader::PropertyToID("_ScreenRatioWidthDividedByHeight");
    idRatioHW_ = engine::Shader::PropertyToID("_ScreenRatioHeightDividedByWidth");
    idOrigin_ = engine::Shader::PropertyToID("_GradientOrigin");
    idInvert_ = engine::Shader::PropertyToID("_InvertDirection");
    commandBuffer_ = std::make_shared<engine::CommandBuffer>("Background gradient");
    fullScreenMesh_ = std::make_shared<engine::TriangleMesh>();
    fullScreenMesh_->vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    fullScreenMesh_->triangles = {0, 1, 2, 2, 3, 0};
    fullScreenMesh_->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both materials share one shader but are separate objects: the gradient one carries colours
    // and keywords and draws with pass 0, the other carries the baked texture and draws with pass
    // 1.
    if (!backgroundGradientMaterial_ || !backgroundRenderBakedTextureMaterial_) {
        auto shader = engine::Shader::Find("Hidden/GradientBackground");
        backgroundGradientMaterial_ = std::make_shared<engine::Material>(shader);
        backgroundRenderBakedTextureMaterial_ = std::make_shared<engine::Material>(shader);
    }
    FillCommandBuffer();
    currentScreenSize_ = {engine::Screen::width(), engine::Screen::height()};
}

void GradientBackground::Reset() {
    // Runs once per component, and the copy constructor carries the flag, so a copy of a reset
    // component keeps its own gradient. Code that sets colours before the first OnEnable must call
    // Reset first, or OnEnable replaces them with these greys.
    if (resetCalled_) return;
    resetCalled_ = true;
    gradientType = GradientType::RadialAspectFitWidth;
    gradient.colorKeys = {{glm::vec4(0.9f, 0.9f, 0.9f, 1.0f), 0.0f}, {glm::vec4(0.7f, 0.7f, 0.7f, 1.0f), 1.0f}};
}

void GradientBackground::OnEnable() {
    if (!created_) Create();
    if (!resetCalled_) Reset();
    if (ownCamera_) {
        // Saved before the change so that OnDisable can give the camera its own clear flags back.
        originalCameraClearFlags_ = ownCamera_->clearFlags;
        ownCamera_->clearFlags = engine::CameraClearFlags::SolidColor;
        ownCamera_->AddCommandBuffer(engine::CameraEvent::AfterImageEffectsOpaque, commandBuffer_);
    }
    // Changes made while disabled get no Update, so the next one after enabling sends everything
    // again.
    isDirty_ = true;
}

void GradientBackground::OnDisable() {
    if (!ownCamera_) return;
    ownCamera_->RemoveCommandBuffer(engine::CameraEvent::AfterImageEffectsOpaque, commandBuffer_);
    ownCamera_->clearFlags = originalCameraClearFlags_;
}

void GradientBackground::FillCommandBuffer() {
    // The camera holds this same buffer object, so it is refilled in place and needs no new
    // attachment. Without the clear, each refresh would add another draw.
    commandBuffer_->Clear();
    if (UseBakedRenderTexture)
        commandBuffer_->DrawMesh(fullScreenMesh_, glm::mat4(1.0f), backgroundRenderBakedTextureMaterial_, 0, 1);
    else
        commandBuffer_->DrawMesh(fullScreenMesh_, glm::mat4(1.0f), backgroundGradientMaterial_, 0, 0);
}

void GradientBackground::UpdateMaterial() {
    const auto& keys = gradient.colorKeys;
    if (keys.empty()) {
        // Nothing to blend: keep the last look rather than invent colours; say it once.
        if (!warnedNoKeys_) engine::Debug::LogWarning("GradientBackground: the gradient has no colour keys");
        warnedNoKeys_ = true;
        return;
    }
    warnedNoKeys_ = false;
    if (static_cast<int>(keys.size()) > MaximumColors)
        engine::Debug::LogWarning("GradientBackground: only the first 6 colour keys are used");
    int n = std::min<int>(MaximumColors, static_cast<int>(keys.size()));
    for (int i = 0; i < MaximumColors; ++i) {
        if (i < n) {
            colorArray_[i] = keys[i].color;
            timeArray_[i] = keys[i].time;
        } else {
            // Unused slots repeat the last colour at time 1. With three keys at 0, 0.55 and 1,
            // slots 3 to 5 copy the third colour and the size sent is 3. The empty case has
            // returned above, so i is at least 1 here.
            colorArray_[i] = colorArray_[i - 1];
            timeArray_[i] = 1.0f;
        }
    }
    auto& m = *backgroundGradientMaterial_;
    m.SetColorArray(idColors_, {colorArray_.begin(), colorArray_.end()});
    m.SetFloatArray(idTimes_, {timeArray_.begin(), timeArray_.end()});
    m.SetFloat(idSize_, static_cast<float>(n));
    float aspect = ownCamera_ ? ownCamera_->aspect() : 1.0f;
    m.SetFloat(idRatioWH_, aspect);
    // The shader gets the ratio both ways: an aspect of 0.5625 is sent with its inverse, about
    // 1.78. A zero aspect sends 1 as the inverse.
    m.SetFloat(idRatioHW_, aspect != 0 ? 1.0f / aspect : 1.0f);
    m.SetVector(idOrigin_, glm::vec4(RadialOriginX, RadialOriginY, 0, 0));
    m.SetFloat(idInvert_, InvertDirection ? 1.0f : 0.0f);
    // The keyword is looked up before the old ones are turned off, so a bad type leaves the
    // previous shape in use. The colours, times and ratios above have already been sent by then.
    const char* keyword = nullptr;
    try {
        keyword = KeywordOf(gradientType);
    } catch (const std::out_of_range&) {
        // A bad setting must not take the game down: say so and keep the last look.
        engine::Debug::LogError("GradientBackground: argument out of range: gradientType");
        return;
    }
    for (const std::string& k : m.shaderKeywords()) m.DisableKeyword(k);
    m.EnableKeyword(keyword);
}

void GradientBackground::RebakeRenderTexture() {
    if (!backgroundBakeRenderTexture_)
        backgroundBakeRenderTexture_ = std::make_shared<engine::RenderTexture>(engine::Screen::width(), engine::Screen::height());
    if (!bakeRenderTextureCommandBuffer_) {
        // The bake buffer is recorded once and run again for later bakes. It refers to the
        // gradient material, so new colours need no new recording, but it is tied to this one
        // texture as its target.
        bakeRenderTextureCommandBuffer_ = std::make_shared<engine::CommandBuffer>("Bake Render Texture");
        bakeRenderTextureCommandBuffer_->SetRenderTarget(backgroundBakeRenderTexture_);
        bakeRenderTextureCommandBuffer_->ClearRenderTarget(true, true, glm::vec4(0.0f));
        bakeRenderTextureCommandBuffer_->DrawMesh(fullScreenMesh_, glm::mat4(1.0f), backgroundGradientMaterial_, 0, 0);
    }
    backgroundRenderBakedTextureMaterial_->mainTexture = backgroundBakeRenderTexture_;
    engine::Graphics::ExecuteCommandBuffer(*bakeRenderTextureCommandBuffer_);
}

void GradientBackground::Update() {
    // Baked mode gets one extra refresh, at the first Update with a frame count of 2 or more, even
    // if no setting has changed.
    if (UseBakedRenderTexture && !forcedDirtyInSecondFrame_ && engine::Time::frameCount() >= 2) {
        forcedDirtyInSecondFrame_ = true;
        isDirty_ = true;
    }
    auto refresh = [this] {
        FillCommandBuffer();
        UpdateMaterial();
        // The bake draws with the gradient material, so it has to follow UpdateMaterial or it
        // would capture the previous colours.
        if (UseBakedRenderTexture) RebakeRenderTexture();
        isDirty_ = false;
    };
    // A dirty frame skips the size check. currentScreenSize_ keeps its old value then, so a resize
    // in that frame is picked up by the next clean one.
    if (isDirty_) {
        refresh();
    } else if (UseBakedRenderTexture) {
        glm::ivec2 now{engine::Screen::width(), engine::Screen::height()};
        if (now != currentScreenSize_) {
            currentScreenSize_ = now;
            if (backgroundBakeRenderTexture_) backgroundBakeRenderTexture_->Release();
            backgroundBakeRenderTexture_.reset();
            // The recorded buffer still targets the released texture, so both are dropped together
            // and RebakeRenderTexture makes them again at the new size.
            bakeRenderTextureCommandBuffer_.reset();
            isDirty_ = true;
            refresh();
        }
    }
}

}  // namespace hopper

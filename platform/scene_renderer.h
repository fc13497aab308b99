#pragma once
// Draws the running world with the GL renderer: every active mesh renderer's coloured boxes seen
// through the main camera, the camera's command buffers (the gradient backdrop), and the UI.
#include <map>
#include <memory>

#include "engine/render.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/gl_renderer.h"
#include "platform/resident_scene.h"

namespace platform {

class SceneRenderer {
public:
    // Needs a current GL ES 3.0 context. Null when the renderer cannot start.
    static std::unique_ptr<SceneRenderer> Create();
    // The command-buffer hook it set does nothing afterwards: no backdrop bakes into a renderer that
    // is gone.
    ~SceneRenderer();

    RenderStats Render(engine::World& world, int framebufferWidth, int framebufferHeight);
    GlRenderer& gl() { return *gl_; }
    // Whether the world's boxes stay on the GPU between frames (the default) or are all sent again
    // every frame, as instances (the plain way, kept to check the picture against).
    void SetResident(bool on);
    bool resident() const { return resident_ != nullptr; }
    // How the frames' shadows are drawn (on by default, what moves drawn into the map).
    ShadowDesc& shadows() { return frame_.shadows; }
    const ResidentScene* residentScene() const { return resident_.get(); }
    // Collecting the frame (game-side CPU work), milliseconds, of the last Render.
    double lastCollectMs() const { return collectMs_; }

private:
    SceneRenderer() = default;
    TextureId TextureFor(const std::shared_ptr<engine::RenderTexture>& rt);
    TextureId TextureFor(const std::shared_ptr<const engine::ui::Sprite>& s);
    ShaderPass PassFrom(const engine::Material& m, int pass) const;
    void Execute(const engine::CommandBuffer& cb);
    void CollectBoxes(engine::World& world);

    std::unique_ptr<GlRenderer> gl_;
    std::unique_ptr<ResidentScene> resident_;  // gone before the renderer it uploads to
    std::shared_ptr<const engine::Font> font_;
    FrameDesc frame_;
    std::vector<engine::ui::DrawItem> ui_;
    std::map<const engine::RenderTexture*, std::pair<std::weak_ptr<engine::RenderTexture>, TextureId>>
        targets_;
    std::map<const engine::ui::Sprite*, std::pair<std::weak_ptr<const engine::ui::Sprite>, TextureId>>
        sprites_;
    double collectMs_ = 0.0;
    // What the game's command-buffer hook holds of this renderer: empty once it is gone.
    std::shared_ptr<SceneRenderer*> self_;
};

}  // namespace platform

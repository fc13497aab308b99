#pragma once
// Draws the running world with the GL renderer: every active mesh renderer's coloured boxes seen
// through the main camera, the camera's command buffers (the gradient backdrop), and the UI.
#include <map>
#include <memory>

#include "engine/render.h"
#include "engine/ui.h"
#include "engine/world.h"
#include "platform/gl_renderer.h"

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
    // Collecting the frame (game-side CPU work), milliseconds, of the last Render.
    double lastCollectMs() const { return collectMs_; }

private:
    SceneRenderer() = default;
    TextureId TextureFor(const std::shared_ptr<engine::RenderTexture>& rt);
    TextureId TextureFor(const std::shared_ptr<const engine::ui::Sprite>& s);
    ShaderPass PassFrom(const engine::Material& m, int pass) const;
    void Execute(const engine::CommandBuffer& cb);

    std::unique_ptr<GlRenderer> gl_;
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

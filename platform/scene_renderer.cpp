/*
 * Turns a world, seen through the main camera, into one frame description and hands it to
 * GlRenderer. Render refills frame_ on each call: the camera's values, its command buffers as
 * shader passes, the world's boxes, then the UI. The boxes come through the ResidentScene, which
 * keeps opaque faces on the GPU between frames, or are gathered afresh when there is none. Command
 * buffers run outside a frame go through Execute, reached by a hook that Create installs. Both
 * ways share the caches that map engine objects to GPU textures on first use.
 */
#include "platform/scene_renderer.h"

#include <chrono>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/mesh.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "platform/font_file.h"

namespace platform {

std::unique_ptr<SceneRenderer> SceneRenderer::Create() {
    auto gl = GlRenderer::Create();
    if (!gl) return nullptr;
    auto r = std::unique_ptr<SceneRenderer>(new SceneRenderer());
    r->gl_ = std::move(gl);
    r->resident_ = std::make_unique<ResidentScene>(*r->gl_);
    r->font_ = LoadDefaultFont();
    if (r->font_) {
        r->gl_->SetFont(r->font_);
        // The measure hook holds its own share of the font, so text can still be measured after
        // this renderer is gone.
        std::shared_ptr<const engine::Font> f = r->font_;
        engine::ui::UISystem::SetMeasure(
            [f](const std::string& t, float px) { return f->MeasureText(t, px).width; });
    }
    // The game's command buffers (a backdrop baked at any time) run on this renderer while it
    // lives; once it is gone the hook does nothing, whichever game still holds it.
    r->self_ = std::make_shared<SceneRenderer*>(r.get());
    // Held weakly: a shared copy would outlive the renderer and leave the hook a dangling pointer.
    std::weak_ptr<SceneRenderer*> self = r->self_;
    engine::Graphics::SetExecutor([self](const engine::CommandBuffer& cb) {
        if (auto alive = self.lock()) (*alive)->Execute(cb);
    });
    return r;
}

SceneRenderer::~SceneRenderer() = default;

// Cached by address, with a weak pointer to tell whether the entry still belongs to a living
// target: a new one may get an old one's address. Gives 0 for no target or a released one.
TextureId SceneRenderer::TextureFor(const std::shared_ptr<engine::RenderTexture>& rt) {
    if (!rt) return 0;
    auto it = targets_.find(rt.get());
    if (it != targets_.end() && !it->second.first.expired()) {
        if (!rt->released) return it->second.second;
        // A released target gives up its texture here, the next time it is asked for, not at the
        // moment of release.
        gl_->ReleaseTexture(it->second.second);
        targets_.erase(it);
        return 0;
    }
    if (rt->released) return 0;
    TextureId id = gl_->CreateRenderTexture(rt->width, rt->height);
    targets_[rt.get()] = {rt, id};
    return id;
}

// Keyed by the sprite passed in, not by the picture it draws, so the pixels go up once and later
// calls return before Drawn().
TextureId SceneRenderer::TextureFor(const std::shared_ptr<const engine::ui::Sprite>& s) {
    if (!s) return 0;
    auto it = sprites_.find(s.get());
    if (it != sprites_.end() && !it->second.first.expired()) return it->second.second;
    const engine::ui::Sprite& picture = s->Drawn();  // a picture drawn in code is drawn now
    // An empty picture is not cached, so it is tried again at the next call.
    if (picture.width <= 0 || picture.height <= 0) return 0;
    TextureId id = gl_->CreateTexture(picture.width, picture.height, picture.rgba.data(), true);
    sprites_[s.get()] = {s, id};
    return id;
}

// Copies the material's values under their property names, so the pass keeps what they were now
// even if the material changes later. Texture, target and stage are left to the caller.
ShaderPass SceneRenderer::PassFrom(const engine::Material& m, int pass) const {
    ShaderPass p;
    p.shader = m.shader ? m.shader->name : "";
    p.pass = pass;
    p.keywords = m.shaderKeywords();
    for (auto& [id, v] : m.floats()) p.uniforms.push_back({engine::Shader::PropertyName(id), v});
    for (auto& [id, v] : m.colors()) p.uniforms.push_back({engine::Shader::PropertyName(id), v});
    for (auto& [id, v] : m.vectors()) p.uniforms.push_back({engine::Shader::PropertyName(id), v});
    for (auto& [id, v] : m.floatArrays()) p.uniforms.push_back({engine::Shader::PropertyName(id), v});
    for (auto& [id, v] : m.colorArrays()) p.uniforms.push_back({engine::Shader::PropertyName(id), v});
    return p;
}

void SceneRenderer::Execute(const engine::CommandBuffer& cb) {
    // Carries over from command to command: a draw goes to the target set last before it, and a
    // clear with none set is skipped.
    TextureId target = 0;
    for (const auto& c : cb.commands) {
        switch (c.kind) {
            case engine::CommandBuffer::Command::Kind::SetRenderTarget:
                target = TextureFor(c.target);
                break;
            case engine::CommandBuffer::Command::Kind::ClearRenderTarget:
                if (target) gl_->ClearRenderTexture(target, c.color);
                break;
            case engine::CommandBuffer::Command::Kind::DrawMesh:
                if (c.material) {
                    ShaderPass p = PassFrom(*c.material, c.pass);
                    p.texture = TextureFor(c.material->mainTexture);
                    p.target = target;
                    gl_->ExecutePass(p);
                }
                break;
        }
    }
}

// Switching off destroys the scene, which gives back its GPU faces; switching on starts empty, so
// the next Sync builds every renderer again. The early return spares that when nothing changes.
void SceneRenderer::SetResident(bool on) {
    if (on == resident()) return;
    resident_ = on ? std::make_unique<ResidentScene>(*gl_) : nullptr;
}

// Stands in for Sync when nothing is resident: one instance for each voxel box, opaque or
// see-through, made anew each frame.
void SceneRenderer::CollectBoxes(engine::World& world) {
    world.meshRenderers().ForEach<engine::MeshRenderer>([&](engine::MeshRenderer& r) {
        engine::MeshRenderer* mr = &r;
        auto* mf = mr->GetComponent<engine::MeshFilter>();
        if (!mf || !mf->mesh) return;
        glm::vec4 tint = mr->sharedMaterial ? mr->sharedMaterial->color() : glm::vec4(1.0f);
        const glm::mat4& model = mr->transform().localToWorldMatrix();
        uint32_t flags = mr->castShadows ? 0u : kBoxNoShadowCast;
        if (mr->renderFlags & engine::MeshRenderer::kWater) flags |= kBoxWater;
        for (const engine::VoxelBox& b : mf->mesh->boxes) {
            BoxInstance bi;
            // Read right to left: the unit cube is sized, moved to the box's centre, then placed
            // in the world. With centre y 1 and size 2, its foot goes from -0.5 to -1 to 0.
            bi.model = model * glm::scale(glm::translate(glm::mat4(1.0f), b.center), b.size);
            // The tint colours but never fades: alpha is the box's own, whatever the material's
            // alpha.
            bi.color = glm::vec4(glm::vec3(b.color) * glm::vec3(tint), b.color.a);
            bi.flags = flags;
            frame_.boxes.push_back(bi);
        }
    });
}

RenderStats SceneRenderer::Render(engine::World& world, int w, int h) {
    auto t0 = std::chrono::steady_clock::now();
    // The lists are emptied, but frame_ itself stays: without a camera, the view, projection and
    // clear colour keep the last frame's values.
    frame_.boxes.clear();
    frame_.residentBounds.clear();
    frame_.passes.clear();
    frame_.ui.clear();
    frame_.width = w;
    frame_.height = h;
    frame_.time = engine::Time::realtimeSinceStartup();

    engine::Camera* cam = engine::Camera::main();
    if (cam) {
        frame_.view = cam->worldToCameraMatrix();
        frame_.projection = cam->projectionMatrix();
        frame_.clearColor = cam->backgroundColor;
        frame_.depthTexture = cam->depthTextureMode != engine::DepthTextureMode::None;
        // The order of this list is the order of the passes in the frame, whatever order the
        // buffers were added in.
        for (auto evt : {engine::CameraEvent::BeforeForwardOpaque, engine::CameraEvent::AfterForwardOpaque,
                         engine::CameraEvent::AfterImageEffectsOpaque, engine::CameraEvent::BeforeSkybox}) {
            for (const auto& cb : cam->GetCommandBuffers(evt))
                for (const auto& c : cb->commands) {
                    // Only draws are taken from a camera's buffers; their target changes and
                    // clears have no effect here.
                    if (c.kind != engine::CommandBuffer::Command::Kind::DrawMesh || !c.material) continue;
                    ShaderPass p = PassFrom(*c.material, c.pass);
                    p.texture = TextureFor(c.material->mainTexture);
                    // Two stages serve four events: all but BeforeForwardOpaque land after the
                    // opaque boxes, BeforeSkybox too.
                    p.stage = evt == engine::CameraEvent::BeforeForwardOpaque ? PassStage::BeforeEverything
                                                                              : PassStage::AfterOpaque;
                    frame_.passes.push_back(std::move(p));
                }
        }
        // Must come after the view and projection are set, as Sync tests what is in sight against
        // them.
        if (resident_)
            resident_->Sync(world, frame_);
        else
            CollectBoxes(world);
    }
    // With no camera Sync has not run, so what is resident still has its state from an earlier
    // view.
    frame_.drawResident = cam != nullptr;

    ui_.clear();
    // Built with or without a camera, and copied below in list order, so later items stay later in
    // the frame.
    engine::ui::UISystem::BuildDrawList(world, ui_);
    for (auto& d : ui_) {
        switch (d.kind) {
            case engine::ui::DrawItem::Kind::Rect: {
                UiRect r;
                r.position = d.position;
                r.size = d.size;
                r.color = d.color;
                r.radius = d.radius;
                r.edgeHeight = d.edgeHeight;
                r.edgeColor = d.edgeColor;
                r.rotationDeg = d.rotationDeg;
                frame_.ui.push_back(r);
                break;
            }
            case engine::ui::DrawItem::Kind::Image: {
                UiImage im;
                im.position = d.position;
                im.size = d.size;
                // 0 when there is no sprite or its picture is empty; the image is still added,
                // with its tint.
                im.texture = TextureFor(d.sprite);
                im.tint = d.color;
                im.rotationDeg = d.rotationDeg;
                frame_.ui.push_back(im);
                break;
            }
            case engine::ui::DrawItem::Kind::Text: {
                UiText t;
                t.text = d.text;
                t.position = d.position;
                t.pixelSize = d.pixelSize;
                t.color = d.color;
                t.pivot = d.pivot;
                t.rotationDeg = d.rotationDeg;
                frame_.ui.push_back(t);
                break;
            }
        }
    }
    // Takes in everything up to here, uploads by Sync and new textures included, but not the
    // drawing itself.
    collectMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    return gl_->Render(frame_);
}

}  // namespace platform

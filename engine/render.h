#pragma once
// What the picture is made of, as data the game can set: materials with named properties and
// keywords, mesh filters and renderers, cameras with command buffers, render textures and shaders
// found by name. The GL backend (platform/) reads these; headless runs keep them as plain data.
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/game_object.h"

namespace engine {

struct Mesh;  // a model made of coloured boxes (engine/mesh.h)
using MeshPtr = std::shared_ptr<const Mesh>;

// A triangle mesh for the few things that are not boxes (the full-screen quad of the backdrop).
struct TriangleMesh {
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    std::vector<glm::vec2> uv;
};

class Shader {
public:
    explicit Shader(std::string n) : name(std::move(n)) {}
    std::string name;
    // Shaders known to the build: the built-in ones plus any registered by a backend.
    static std::shared_ptr<Shader> Find(const std::string& name);
    static void Register(const std::string& name);
    static int PropertyToID(const std::string& property);
    static const std::string& PropertyName(int id);
};

class RenderTexture {
public:
    RenderTexture(int w, int h) : width(w), height(h) {}
    int width;
    int height;
    bool released = false;
    uint64_t backendHandle = 0;  // the backend's texture, created on first use
    void Release() { released = true; }
};

class Material {
public:
    Material() = default;
    explicit Material(std::shared_ptr<Shader> s) : shader(std::move(s)) {}
    std::shared_ptr<Shader> shader;

    void SetColor(int id, const glm::vec4& c) {
        colors_[id] = c;
        ++version_;
    }
    void SetColor(const std::string& p, const glm::vec4& c) { SetColor(Shader::PropertyToID(p), c); }
    glm::vec4 GetColor(int id) const;
    glm::vec4 GetColor(const std::string& p) const { return GetColor(Shader::PropertyToID(p)); }
    glm::vec4 color() const { return GetColor("_Color"); }
    void SetFloat(int id, float v) {
        floats_[id] = v;
        ++version_;
    }
    void SetFloat(const std::string& p, float v) { SetFloat(Shader::PropertyToID(p), v); }
    float GetFloat(int id) const;
    float GetFloat(const std::string& p) const { return GetFloat(Shader::PropertyToID(p)); }
    void SetVector(int id, const glm::vec4& v) {
        vectors_[id] = v;
        ++version_;
    }
    void SetVector(const std::string& p, const glm::vec4& v) { SetVector(Shader::PropertyToID(p), v); }
    glm::vec4 GetVector(int id) const;
    void SetFloatArray(int id, std::vector<float> v) {
        floatArrays_[id] = std::move(v);
        ++version_;
    }
    const std::vector<float>& GetFloatArray(int id) const;
    void SetColorArray(int id, std::vector<glm::vec4> v) {
        colorArrays_[id] = std::move(v);
        ++version_;
    }
    const std::vector<glm::vec4>& GetColorArray(int id) const;
    bool HasProperty(int id) const;
    std::shared_ptr<RenderTexture> mainTexture;

    void EnableKeyword(const std::string& k) {
        keywords_.insert(k);
        ++version_;
    }
    void DisableKeyword(const std::string& k) {
        keywords_.erase(k);
        ++version_;
    }
    // Changes with every Set and keyword change: a renderer that keeps a copy of what a material
    // looks like asks this, not every property, each frame.
    uint64_t version() const { return version_; }
    bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) > 0; }
    std::vector<std::string> shaderKeywords() const { return {keywords_.begin(), keywords_.end()}; }

    const std::map<int, glm::vec4>& colors() const { return colors_; }
    const std::map<int, float>& floats() const { return floats_; }
    const std::map<int, glm::vec4>& vectors() const { return vectors_; }
    const std::map<int, std::vector<float>>& floatArrays() const { return floatArrays_; }
    const std::map<int, std::vector<glm::vec4>>& colorArrays() const { return colorArrays_; }

private:
    std::map<int, glm::vec4> colors_;
    std::map<int, float> floats_;
    std::map<int, glm::vec4> vectors_;
    std::map<int, std::vector<float>> floatArrays_;
    std::map<int, std::vector<glm::vec4>> colorArrays_;
    std::set<std::string> keywords_;
    uint64_t version_ = 0;
};

class MeshFilter : public Behaviour<MeshFilter> {
public:
    MeshPtr mesh;
};

class MeshRenderer : public Behaviour<MeshRenderer> {
public:
    std::shared_ptr<Material> sharedMaterial;
    bool castShadows = true;
    enum Flags : uint32_t { kWater = 1u << 0 };
    uint32_t renderFlags = 0;  // Flags: how the look treats these boxes
    // This renderer's own material: copied from the shared one on first use, so a tint set here
    // leaves every other renderer of the template alone.
    Material& material();
    bool hasOwnMaterial() const { return ownMaterial_; }
    // A number no other renderer of this process had (a copy gets its own): what a backend keeps
    // about a renderer between frames is filed under it, never under an address a newer one may reuse.
    uint64_t serial() const { return serial_; }

    // Enabled renderers are listed in their world (World::meshRenderers), which the renderer walks.
    void OnEnable() final;
    void OnDisable() final;

    MeshRenderer() = default;
    MeshRenderer(const MeshRenderer& o)
        : Behaviour(o),
          sharedMaterial(o.ownMaterial_ && o.sharedMaterial ? std::make_shared<Material>(*o.sharedMaterial)
                                                            : o.sharedMaterial),
          castShadows(o.castShadows),
          renderFlags(o.renderFlags),
          ownMaterial_(o.ownMaterial_) {}

private:
    static uint64_t NextSerial();
    bool ownMaterial_ = false;
    uint64_t serial_ = NextSerial();
};

enum class CameraClearFlags { Skybox, SolidColor, Depth, Nothing };
enum class DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2 };
enum class CameraEvent {
    BeforeForwardOpaque,
    AfterForwardOpaque,
    AfterImageEffectsOpaque,
    BeforeSkybox,
    AfterSkybox,
    AfterEverything
};

class CommandBuffer {
public:
    explicit CommandBuffer(std::string n = "") : name(std::move(n)) {}
    std::string name;

    struct Command {
        enum class Kind { DrawMesh, SetRenderTarget, ClearRenderTarget } kind = Kind::DrawMesh;
        std::shared_ptr<const TriangleMesh> mesh;
        glm::mat4 matrix{1.0f};
        std::shared_ptr<Material> material;
        int pass = 0;
        std::shared_ptr<RenderTexture> target;  // null: the camera's own target
        bool clearDepth = false, clearColor = false;
        glm::vec4 color{0.0f};
    };
    std::vector<Command> commands;

    void Clear() { commands.clear(); }
    void DrawMesh(std::shared_ptr<const TriangleMesh> mesh, const glm::mat4& matrix,
                  std::shared_ptr<Material> material, int submesh = 0, int pass = 0);
    void SetRenderTarget(std::shared_ptr<RenderTexture> target);
    void ClearRenderTarget(bool clearDepth, bool clearColor, const glm::vec4& color);
};

class Camera : public Behaviour<Camera> {
public:
    bool orthographic = true;
    float orthographicSize = 5.0f;
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
    DepthTextureMode depthTextureMode = DepthTextureMode::None;
    int depth = 0;  // cameras draw from low to high

    float aspect() const;  // screen width / height
    glm::mat4 projectionMatrix() const;
    glm::mat4 worldToCameraMatrix() const;  // looks along the camera's +z, y up

    void AddCommandBuffer(CameraEvent evt, std::shared_ptr<CommandBuffer> cb);
    void RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& cb);
    const std::vector<std::shared_ptr<CommandBuffer>>& GetCommandBuffers(CameraEvent evt) const;
    int commandBufferCount() const;

    // The first enabled camera of the scene tagged "MainCamera", else the first enabled camera.
    static Camera* main();

    // Enabled cameras are listed in their world (World::cameras).
    void OnEnable() final;
    void OnDisable() final;

    Camera() = default;
    Camera(const Camera& o)
        : Behaviour(o),
          orthographic(o.orthographic),
          orthographicSize(o.orthographicSize),
          fieldOfView(o.fieldOfView),
          nearClipPlane(o.nearClipPlane),
          farClipPlane(o.farClipPlane),
          clearFlags(o.clearFlags),
          backgroundColor(o.backgroundColor),
          depthTextureMode(o.depthTextureMode),
          depth(o.depth) {}

private:
    std::map<CameraEvent, std::vector<std::shared_ptr<CommandBuffer>>> buffers_;
};

class Graphics {
public:
    // Runs a command buffer now (a bake into a render texture). Headless: counted, nothing drawn.
    static void ExecuteCommandBuffer(const CommandBuffer& cb);
    using Executor = std::function<void(const CommandBuffer&)>;
    static void SetExecutor(Executor e);
    static int executedCount();
};

}  // namespace engine

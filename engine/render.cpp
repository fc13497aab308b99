/*
 * Backs the render data with lookup tables, command recording and camera maths. Property names
 * turn into small integers through one table per context, and materials are keyed by those
 * integers, so a number means nothing without the table that issued it. Command buffers only
 * collect commands; Graphics counts each execution and hands the buffer to the installed executor.
 * Cameras and mesh renderers join their world's lists when enabled and leave them when disabled,
 * and the main camera is picked from such a list.
 */
#include "engine/render.h"

#include <algorithm>
#include <atomic>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/context.h"
#include "engine/input.h"
#include "engine/world.h"

namespace engine {

namespace {
// The shaders and property numbers the materials of the game's templates use: shared with every
// world made inside the context that built them, so a number means the same name everywhere.
struct Shaders {
    static constexpr bool kSharedWithNewWorlds = true;
    std::set<std::string> known{"Standard", "Unlit/Color", "Hidden/GradientBackground", "UI/Default"};
    std::map<std::string, std::shared_ptr<Shader>> found;
    // Inverse of names: ids[p] is the index of p there, so both must grow together and names may
    // only be appended to.
    std::map<std::string, int> ids;
    std::vector<std::string> names;
};
Shaders& shaders() {
    return Context::Current().Get<Shaders>();
}
// The renderer's hook for command buffers, one per game.
struct Execution {
    Graphics::Executor executor;
    int executed = 0;
};
Execution& execution() {
    return Context::Current().Get<Execution>();
}
}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
    if (!shaders().known.count(name)) return nullptr;
    // Inserts a null slot for a name not asked for before; s refers to that slot, so filling it
    // makes later calls return the same Shader.
    auto& s = shaders().found[name];
    if (!s) s = std::make_shared<Shader>(name);
    return s;
}
void Shader::Register(const std::string& name) {
    shaders().known.insert(name);
}

// Numbers follow the order of first request: the third distinct name gets 2. Even reading a
// material property by name claims a number, so they can differ from run to run and should not be
// saved.
int Shader::PropertyToID(const std::string& p) {
    auto& t = shaders();
    auto it = t.ids.find(p);
    if (it != t.ids.end()) return it->second;
    int id = static_cast<int>(t.names.size());
    t.ids.emplace(p, id);
    t.names.push_back(p);
    return id;
}
// Throws std::out_of_range for a number not handed out. The reference points into a vector, so
// copy the name before registering new ones.
const std::string& Shader::PropertyName(int id) {
    return shaders().names.at(static_cast<size_t>(id));
}

// An unset colour reads as white, unset floats and vectors as zero; HasProperty tells unset from a
// stored default.
glm::vec4 Material::GetColor(int id) const {
    auto it = colors_.find(id);
    return it == colors_.end() ? glm::vec4(1.0f) : it->second;
}
float Material::GetFloat(int id) const {
    auto it = floats_.find(id);
    return it == floats_.end() ? 0.0f : it->second;
}
glm::vec4 Material::GetVector(int id) const {
    auto it = vectors_.find(id);
    return it == vectors_.end() ? glm::vec4(0.0f) : it->second;
}
const std::vector<float>& Material::GetFloatArray(int id) const {
    static const std::vector<float> empty;
    auto it = floatArrays_.find(id);
    return it == floatArrays_.end() ? empty : it->second;
}
const std::vector<glm::vec4>& Material::GetColorArray(int id) const {
    static const std::vector<glm::vec4> empty;
    auto it = colorArrays_.find(id);
    return it == colorArrays_.end() ? empty : it->second;
}
bool Material::HasProperty(int id) const {
    return colors_.count(id) || floats_.count(id) || vectors_.count(id) || floatArrays_.count(id) ||
           colorArrays_.count(id);
}

uint64_t MeshRenderer::NextSerial() {
    // Relaxed order is enough, since only uniqueness matters and no other data is published
    // through the counter.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

Material& MeshRenderer::material() {
    if (!ownMaterial_) {
        // Replaces the pointer with a private copy, so other holders of the old material don't see
        // later edits.
        sharedMaterial =
            sharedMaterial ? std::make_shared<Material>(*sharedMaterial) : std::make_shared<Material>();
        ownMaterial_ = true;
    }
    return *sharedMaterial;
}

// The material is held by pointer, so changes made before execution show in the draw, while the
// matrix is copied now.
void CommandBuffer::DrawMesh(std::shared_ptr<const TriangleMesh> mesh, const glm::mat4& m,
                             std::shared_ptr<Material> mat, int, int pass) {
    Command c;
    c.kind = Command::Kind::DrawMesh;
    c.mesh = std::move(mesh);
    c.matrix = m;
    c.material = std::move(mat);
    c.pass = pass;
    commands.push_back(std::move(c));
}
void CommandBuffer::SetRenderTarget(std::shared_ptr<RenderTexture> t) {
    Command c;
    c.kind = Command::Kind::SetRenderTarget;
    c.target = std::move(t);
    commands.push_back(std::move(c));
}
void CommandBuffer::ClearRenderTarget(bool depth, bool color, const glm::vec4& col) {
    Command c;
    c.kind = Command::Kind::ClearRenderTarget;
    c.clearDepth = depth;
    c.clearColor = color;
    c.color = col;
    commands.push_back(std::move(c));
}

float Camera::aspect() const {
    // A zero height, as with no window size yet, gives 1 instead of a division by zero.
    return Screen::height() > 0 ? static_cast<float>(Screen::width()) / static_cast<float>(Screen::height())
                                : 1.0f;
}

glm::mat4 Camera::projectionMatrix() const {
    float a = aspect();
    // orthographicSize is half the visible height: size 5 at aspect 0.5 spans y from -5 to 5 and x
    // from -2.5 to 2.5.
    if (orthographic)
        return glm::ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                          nearClipPlane, farClipPlane);
    return glm::perspective(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

glm::mat4 Camera::worldToCameraMatrix() const {
    // The game's cameras look along their +z; GL's eye looks down -z. Turning the camera frame half
    // a turn about up maps one onto the other, and with it the board's +x (the left hop) lands on
    // the left of the screen and +z (the right hop) on the right while the run goes up the screen.
    glm::mat4 camWorld =
        glm::translate(glm::mat4(1.0f), transform().position()) * glm::mat4_cast(transform().rotation());
    // A point 10 ahead, (0, 0, 10) in the camera's frame, becomes (0, 0, -10). Flipping two axes
    // is a rotation, so triangle winding survives; flipping z alone would mirror the picture.
    return glm::scale(glm::mat4(1.0f), glm::vec3(-1, 1, -1)) * glm::inverse(camWorld);
}

void Camera::AddCommandBuffer(CameraEvent evt, std::shared_ptr<CommandBuffer> cb) {
    buffers_[evt].push_back(std::move(cb));
}
void Camera::RemoveCommandBuffer(CameraEvent evt, const std::shared_ptr<CommandBuffer>& cb) {
    auto& v = buffers_[evt];
    // Removes every match, so a buffer added twice to this event goes entirely; an absent one
    // changes nothing.
    v.erase(std::remove(v.begin(), v.end(), cb), v.end());
}
const std::vector<std::shared_ptr<CommandBuffer>>& Camera::GetCommandBuffers(CameraEvent evt) const {
    static const std::vector<std::shared_ptr<CommandBuffer>> empty;
    auto it = buffers_.find(evt);
    return it == buffers_.end() ? empty : it->second;
}
int Camera::commandBufferCount() const {
    int n = 0;
    for (auto& [k, v] : buffers_) n += static_cast<int>(v.size());
    return n;
}

Camera* Camera::main() {
    World* w = World::Current();
    if (!w) return nullptr;
    Camera* first = nullptr;
    Camera* tagged = nullptr;
    w->cameras().ForEach<Camera>([&](Camera& c) {
        // The walk isn't stopped by a return, so later cameras are skipped here and the first
        // tagged one wins.
        if (tagged) return;
        if (c.CompareTag("MainCamera")) tagged = &c;
        if (!first) first = &c;
    });
    return tagged ? tagged : first;
}

void Camera::OnEnable() {
    if (World* w = gameObject().world()) w->cameras().Add(*this);
}
void Camera::OnDisable() {
    if (World* w = gameObject().world()) w->cameras().Remove(*this);
}

void MeshRenderer::OnEnable() {
    if (World* w = gameObject().world()) w->meshRenderers().Add(*this);
}
void MeshRenderer::OnDisable() {
    if (World* w = gameObject().world()) w->meshRenderers().Remove(*this);
}

void Graphics::ExecuteCommandBuffer(const CommandBuffer& cb) {
    Execution& e = execution();
    // Counted before the executor check, so the number also rises when none is installed.
    ++e.executed;
    if (e.executor) e.executor(cb);
}
void Graphics::SetExecutor(Executor e) {
    execution().executor = std::move(e);
}
int Graphics::executedCount() {
    return execution().executed;
}

}  // namespace engine

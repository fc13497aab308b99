#pragma once
// The OpenGL ES 3.0 renderer. It knows nothing of scene objects: each frame the game describes what
// to draw in a FrameDesc (boxes, a camera, a light, full-screen shader passes, UI) and Render turns
// it into pixels on the current GL context.
//
// Conventions:
// - World space is y-up; a box is the unit cube (-0.5..0.5 on each axis) moved by its model matrix.
// - Colours are plain RGBA in 0..1, used as given (no gamma conversion).
// - UI coordinates are framebuffer pixels with the origin at the BOTTOM-LEFT, as touches are.
// - TextureId 0 means "no texture" / "the screen".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine {
class Font;
}

namespace platform {

using TextureId = uint32_t;

enum BoxFlags : uint32_t {
    kBoxWater = 1u << 0,          // the top face wobbles gently (and the box casts no shadow)
    kBoxNoShadowCast = 1u << 1,   // receives shadows but casts none (flat ground, decals)
};

struct BoxInstance {
    glm::mat4 model{1.0f};  // unit cube to world; a mirroring matrix is fine
    glm::vec4 color{1.0f};  // alpha < 1: drawn blended, after the opaque boxes, back to front
    uint32_t flags = 0;     // BoxFlags
};

struct LightDesc {
    // The way the light travels (need not be unit). The default, under a camera looking along +x+z,
    // comes from the upper left of the screen and a little from behind the board.
    glm::vec3 direction{-0.57f, -1.0f, 0.14f};
    glm::vec3 color{0.55f, 0.53f, 0.5f};        // added on faces turned to the light
    glm::vec3 ambient{0.55f, 0.54f, 0.58f};     // every face gets at least this
};

struct ShadowDesc {
    bool enabled = true;
    float strength = 0.6f;  // share of the direct light a shadow takes away (0..1)
    // Resident casters that move: drawn into the map each frame over the kept shadow of what rests
    // (exact, and they shadow themselves), or thrown flat on the ground (cheaper on a weak GPU).
    bool moversInMap = true;
    int mapSize = 1024;     // square shadow map, pixels
};

struct WaterDesc {
    float amplitude = 0.05f;   // world units up and down
    float speed = 1.3f;        // radians per second
    float wavelength = 4.0f;   // world units between crests
};

enum class PassStage {
    BeforeEverything,  // right after the clear, before any box
    AfterOpaque,       // after the opaque boxes; a screen pass here stays behind them (depth trick)
};

// ---- Geometry kept on the GPU
// What does not move is uploaded once and drawn every frame until it is released: a resident mesh
// (a model's faces, already placed) whose vertices live in the space of an anchor, a matrix that
// can move (or change its tint) every frame for 64 bytes. A row of the board is one anchor: sinking it moves the anchor,
// not the vertices. Anchor 0 is the world itself and never moves.
using AnchorId = uint32_t;
using ResidentId = uint32_t;  // 0: none

enum ResidentBits : uint8_t {
    kResidentLifted = 1u << 0,  // the water lifts this vertex (a box's top edge)
};

// 24 bytes, the layout the GPU reads.
struct ResidentVertex {
    glm::vec3 position{0.0f};  // in the anchor's space
    int8_t normal[3] = {0, 127, 0};  // unit normal x 127, in the anchor's space
    uint8_t bits = 0;                // ResidentBits
    uint8_t color[4] = {255, 255, 255, 255};
    AnchorId anchor = 0;
};

enum class ResidentState {
    Resting,  // drawn; a resting caster's shadow is drawn once and kept until something changes
    Unseen,   // resting out of the camera's sight: its shadow is kept, it is not drawn
    Moving,   // drawn; a moving caster throws its shadow on the ground every frame
    Hidden,   // kept on the GPU, not drawn at all
};

enum class ResidentLayer {
    Casters,    // opaque, casting shadows
    Receivers,  // opaque, casting none (flat marks); drawn after the casters
    Water,      // the sea: casts none, lit by its waves' slope; drawn last, mostly hidden by then
};

using UniformValue = std::variant<float, glm::vec4, std::vector<float>, std::vector<glm::vec4>>;
struct Uniform {
    std::string name;
    UniformValue value;
};

// One full-screen quad drawn with a named shader. The shader "Group/Name" lives in
// <shader dir>/Name.glsl (only the part after the last '/', letters, digits and '_').
struct ShaderPass {
    std::string shader;
    int pass = 0;                       // the file's PASS macro
    std::vector<std::string> keywords;  // each becomes "#define KEYWORD 1"
    std::vector<Uniform> uniforms;
    TextureId texture = 0;  // bound to the sampler "_MainTex"
    TextureId target = 0;   // 0: the screen; else a render texture
    PassStage stage = PassStage::AfterOpaque;
    bool alphaBlend = false;
};

// A rounded rectangle; with edgeHeight > 0 it is a button: the face sits edgeHeight pixels up and
// a darker copy below shows as its lower edge. position/size in pixels, bottom-left origin.
struct UiRect {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
    glm::vec4 color{1.0f};
    float radius = 0.0f;
    float edgeHeight = 0.0f;
    glm::vec4 edgeColor{0.0f};  // alpha 0: the face colour darkened
    float rotationDeg = 0.0f;   // counter-clockwise about the rectangle's centre
};

struct UiImage {
    glm::vec2 position{0.0f};
    glm::vec2 size{0.0f};
    TextureId texture = 0;
    glm::vec4 tint{1.0f};
    glm::vec4 uvRect{0.0f, 0.0f, 1.0f, 1.0f};  // u0, v0, u1, v1; v = 0 is the texture's first row
    float rotationDeg = 0.0f;                   // counter-clockwise about the image's centre
};

// Text in the renderer's font (SetFont). `pivot` picks the point of the text box placed at
// `position`: (0,0) bottom-left, (0.5,0.5) centre. Drop shadows: draw it twice.
struct UiText {
    std::string text;
    glm::vec2 position{0.0f};
    float pixelSize = 32.0f;
    glm::vec4 color{1.0f};
    glm::vec2 pivot{0.0f};
    float rotationDeg = 0.0f;  // counter-clockwise about `position`
};

using UiItem = std::variant<UiRect, UiImage, UiText>;

struct FrameDesc {
    int width = 0, height = 0;  // framebuffer pixels
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec4 clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    // Also render the opaque boxes' depth into a texture; screen passes can sample it as
    // "_CameraDepthTexture" (window depth 0..1).
    bool depthTexture = false;
    LightDesc light;
    ShadowDesc shadows;
    WaterDesc water;
    float time = 0.0f;  // seconds; drives the water

    std::vector<BoxInstance> boxes;
    // Where the resident meshes' boxes are this frame (their model matrices), for fitting the
    // shadow map around what is on screen; nothing is drawn from these.
    std::vector<glm::mat4> residentBounds;
    // Resident casters that move throw their shadow on the ground, the plane y = groundHeight,
    // rather than into the shadow map (which then keeps what rests between frames).
    float groundHeight = 0.0f;
    bool drawResident = true;  // false: this frame leaves the resident meshes out (no camera)
    std::vector<ShaderPass> passes;  // in order, within their stage
    std::vector<UiItem> ui;          // painted in order, over everything
    // A FrameDesc kept between frames and cleared reuses its memory: no allocation per frame.
};

struct RenderStats {
    int drawCalls = 0;
    int boxInstances = 0;  // boxes drawn in the colour pass from FrameDesc::boxes
    int residentTriangles = 0;  // triangles of resident meshes drawn in the colour pass
    int uiQuads = 0;
    int64_t bytesUploaded = 0;  // buffer and texture data sent to the GL by this Render
    int shadowRedraws = 0;      // the resting casters' shadow drawn again, whole or in part (1), or kept (0)
    // CPU time spent issuing GL work, milliseconds.
    double uploadMs = 0.0, shadowMs = 0.0, sceneMs = 0.0, passesMs = 0.0, uiMs = 0.0, totalMs = 0.0;
};

class GlRenderer {
public:
    struct Options {
        std::string shaderDir;  // empty: the game's assets/shaders
    };
    // Needs a current OpenGL ES 3.0 context (GlfwWindow::Create makes one), which must outlive the
    // renderer. Null, with a log line, when the context cannot run it.
    static std::unique_ptr<GlRenderer> Create(const Options& options);
    static std::unique_ptr<GlRenderer> Create() { return Create(Options{}); }
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    RenderStats Render(const FrameDesc& frame);
    const RenderStats& LastStats() const;
    // Every byte of buffer and texture data sent to the GL since the renderer was made, inside a
    // frame or not (textures made between frames, a backdrop baked once).
    int64_t bytesUploadedTotal() const;
    // Blocks until the GL has finished everything submitted (measuring GPU time; never per frame
    // in the game, where SwapBuffers paces it).
    void WaitForGpu();

    // The font of every UiText; without one, text is skipped.
    void SetFont(std::shared_ptr<const engine::Font> font);

    // Whether a shader of this name exists and its pass compiles with these keywords.
    bool ShaderAvailable(std::string_view name, int pass, const std::vector<std::string>& keywords);

    // RGBA8 textures the game makes itself; `rgba` holds w*h*4 bytes, first row first (or null for
    // a blank one). Bad sizes give 0.
    TextureId CreateTexture(int width, int height, const uint8_t* rgba, bool smooth = true);
    void UpdateTexture(TextureId id, const uint8_t* rgba);
    // An RGBA8 texture that passes can draw into (no depth buffer), cleared to transparent black.
    TextureId CreateRenderTexture(int width, int height);
    void ClearRenderTexture(TextureId id, glm::vec4 color);
    // Draws a pass right now, outside a frame (baking a render texture once).
    void ExecutePass(const ShaderPass& pass);
    void ReleaseTexture(TextureId id);
    glm::ivec2 TextureSize(TextureId id) const;  // 0,0 for an unknown id

    // Resident geometry (above). An anchor's matrix must not mirror: fold a mirror into the
    // vertices (and turn their triangles) instead. Vertex anchors must name live anchors.
    // `tint` multiplies the colour of the anchor's meshes (above 1 brightens, as a flash does).
    AnchorId CreateAnchor(const glm::mat4& matrix, const glm::vec4& tint = glm::vec4(1.0f));
    // Uploaded at the next Render, and only if it changed.
    void MoveAnchor(AnchorId id, const glm::mat4& matrix);
    void TintAnchor(AnchorId id, const glm::vec4& tint);
    void ReleaseAnchor(AnchorId id);
    // `indices` count from the mesh's own first vertex, three a triangle; every vertex hangs from
    // `anchor`. 0 when there is nothing to keep (no triangles) or no room on the GPU.
    // `bounds` (the unit cube onto the mesh's bounds, in the anchor's space) tells the kept shadow
    // where it changes.
    ResidentId CreateResident(ResidentLayer layer, AnchorId anchor, const glm::mat4& bounds,
                              const std::vector<ResidentVertex>& vertices, const std::vector<uint32_t>& indices,
                              ResidentState state = ResidentState::Resting);
    // Sends nothing: a copy on the GPU.
    void SetResidentState(ResidentId id, ResidentState state);
    void ReleaseResident(ResidentId id);
    // Live resident meshes and anchors (tests, benchmarks).
    size_t residentCount() const;
    size_t anchorCount() const;

private:
    struct Impl;
    GlRenderer();
    std::unique_ptr<Impl> impl_;
};

// Reads the frame just rendered (call it after Render and before SwapBuffers) as RGBA8, first row
// = top of the picture.
std::vector<uint8_t> ReadPixelsTopDown(int width, int height);
// Saves it as a PNG, upright. False, with a log line, when it cannot be written.
bool SaveScreenshotPng(const std::string& path, int width, int height);

}  // namespace platform

/*
 * Draws one frame at a time with OpenGL ES 3 from a description of boxes, shader passes and UI
 * items, plus meshes that stay on the GPU between frames. Render sorts the boxes, uploads them,
 * draws the shadow map and, if a pass reads it, the camera's depth. It then draws the scene to the
 * screen with the passes at two points in it, and the UI last. The steps share one set of GL
 * state, so each sets what it needs, and the order of the steps matters. The GL handles live in
 * Impl, and creating, using and destroying the renderer needs a current GL context.
 */
#include "platform/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include "engine/asset_reader.h"
#include "engine/font.h"
#include "engine/log.h"
#include "platform/gl_builtin_shaders.h"
#include "platform/gl_resident.h"
#include "platform/gl_shader.h"
#include "platform/gl_shadow.h"


namespace platform {

// The instance buffer is the BoxInstance array itself.
static_assert(sizeof(BoxInstance) == 84, "BoxInstance must stay tightly packed for the GPU");
// SetupInstanceVao reads the matrix as four vec4 columns at bytes 0, 16, 32 and 48, then colour at
// 64 and flags at 80, so the matrix has to stay the first 64 bytes.
static_assert(offsetof(BoxInstance, color) == 64 && offsetof(BoxInstance, flags) == 80);

namespace {

using Clock = std::chrono::steady_clock;
// Wall time on the CPU from a to b. The GL may carry out commands later than they are issued, so
// this measures issuing them, not the GPU's work.
double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// One corner of the unit cube, feeding vertex attributes 0 and 1; attributes 2 to 7 come from the
// BoxInstance buffer.
struct CubeVertex {
    glm::vec3 position;
    glm::vec3 normal;
};

// A UI corner as AddUiQuad writes it: position is already rotated, shape holds the unrotated
// offset from the quad's centre and the half size, and params holds corner radius and mode (0
// rectangle, 1 image, 2 glyph). DrawUi compares vertices byte by byte, so a member that brought in
// padding would make equal vertices look different.
struct UiVertex {
    glm::vec2 position;
    glm::vec2 uv;
    glm::vec4 color;
    glm::vec4 shape;
    glm::vec2 params;
};

// A non-zero framebuffer is what marks a render texture: RunPass accepts only those as targets,
// and DrawUi turns them the other way up.
struct Texture {
    GLuint texture = 0;
    GLuint framebuffer = 0;  // render textures only
    int width = 0, height = 0;
};

// A run of consecutive quads drawn with one texture. firstQuad counts quads, not indices or bytes;
// DrawUi converts it to a byte offset.
struct UiBatch {
    GLuint texture = 0;  // 0: not chosen yet (only rectangles so far)
    int firstQuad = 0;
    int quads = 0;
};

// Limits on the side of the shadow maps in texels, applied by EnsureShadowMap whatever size the
// frame asks for.
constexpr int kMinShadowMap = 256;
constexpr int kMaxShadowMap = 4096;

}  // namespace

// Holds the GL objects and the state kept between frames. The handles are plain numbers that
// nothing frees by itself: Release has to run before this is destroyed, which ~GlRenderer sees to.
struct GlRenderer::Impl {
    std::string shaderDir;
    std::unique_ptr<gl::ShaderLibrary> shaders;

    GLuint boxProgram = 0, depthProgram = 0, solidProgram = 0, waterProgram = 0, residentDepthProgram = 0,
           groundShadowProgram = 0, uiProgram = 0;
    struct {
        GLint viewProj, lightDir, ground, shade, anchors, water;
    } groundShadow{};
    // Uniform places for the box, solid and water programs, which share UseLit. A place is -1 when
    // the linked program doesn't use that uniform.
    struct LitLocations {
        GLint viewProj, shadowViewProj, normalOffset, water, lightDir, lightColor, ambient, shadowParams, shadowMap,
            anchors;
    };
    struct DepthLocations {
        GLint viewProj, water, anchors;
    };
    LitLocations box{}, solid{}, water{};
    DepthLocations depth{}, residentDepth{};
    std::unique_ptr<gl::ResidentStore> store;
    struct {
        GLint screen, texture;
    } ui{};

    GLuint cubeVbo = 0, cubeIbo = 0;
    GLuint opaqueVao = 0, opaqueInstances = 0;
    GLuint transparentVao = 0, transparentInstances = 0;
    GLuint casterVao = 0, casterInstances = 0;
    // Sizes in bytes of the storage behind the instance buffers, not counts of boxes; Upload
    // raises them and never lowers them.
    size_t opaqueCapacity = 0, transparentCapacity = 0, casterCapacity = 0;
    GLuint quadVao = 0, quadVbo = 0, quadIbo = 0;
    GLuint uiVao = 0, uiVbo = 0, uiIbo = 0;
    // The first is in bytes, the second in quads: each quad takes four vertices and six indices.
    size_t uiVertexCapacity = 0, uiQuadIndexCapacity = 0;
    std::vector<UiVertex> uiSent;  // what the GPU's UI buffer holds
    GLuint whiteTexture = 0;

    // The map the lit pass reads, and the one that keeps the resting casters' shadow between frames
    // (the first is a copy of the second with the moving casters drawn over it).
    GLuint shadowFbo = 0, shadowMap = 0, restingFbo = 0, restingMap = 0;
    // Side in texels of both shadow maps, which must match for the copy in DrawShadows; 0 until
    // the first EnsureShadowMap.
    int shadowMapSize = 0;
    gl::ShadowCamera restingCamera;  // where the kept map looks
    bool restingValid = false;       // it shows the resting casters as they are
    // Filled by the store with one matrix per change; DrawShadows takes each as a box, the unit
    // cube from -0.5 to 0.5 put through that matrix.
    std::vector<glm::mat4> restingChanges;
    GLuint shadowSampled = 0;        // the map this frame's lit pass reads
    GLuint depthFbo = 0, depthTexture = 0;
    // The size the depth texture was last allocated at, so that EnsureDepthTexture does nothing
    // while the frame size stays the same.
    glm::ivec2 depthSize{0};

    std::unordered_map<TextureId, Texture> textures;
    // Starts at 1 because 0 stands for no texture, for the screen as a pass's target, and for
    // failure in CreateTexture.
    TextureId nextTexture = 1;

    std::shared_ptr<const engine::Font> font;
    // Keyed by the atlas id, and emptied by SetFont.
    std::unordered_map<uint32_t, GLuint> atlasTextures;

    // Per-frame scratch, kept to reuse memory.
    std::vector<BoxInstance> opaque, transparent, casters;
    // View-space depth of a transparent box and its index in `transparent`, sorted in place of the
    // boxes themselves.
    std::vector<std::pair<float, size_t>> order;
    std::vector<UiVertex> uiVertices;
    std::vector<UiBatch> uiBatches;
    std::vector<engine::GlyphQuad> glyphs;

    // Set back to zero at the start of Render, while uploadedTotal keeps counting for the
    // renderer's whole life, uploads between frames included.
    RenderStats stats;
    int64_t uploadedTotal = 0;
    // Counts data handed to the GL, for the frame's stats and the running total.
    void Sent(size_t bytes) {
        stats.bytesUploaded += static_cast<int64_t>(bytes);
        uploadedTotal += static_cast<int64_t>(bytes);
    }
    std::set<std::string> warned;  // messages already written once

    // The whole text is the key, so messages that differ in a shader or uniform name are each
    // logged once, and a fault that repeats every frame doesn't flood the log.
    void WarnOnce(const std::string& message) {
        if (warned.insert(message).second) engine::Debug::LogWarning("renderer: " + message);
    }

    bool Init();
    void Release();
    void CreateCube();
    void SetupInstanceVao(GLuint vao, GLuint instances);
    void Upload(GLuint buffer, size_t& capacity, const std::vector<BoxInstance>& data);
    void EnsureShadowMap(int size);
    void EnsureDepthTexture(glm::ivec2 size);

    void DrawBoxesDepth(GLuint vao, int count, const glm::mat4& viewProj, const FrameDesc& f);
    void DrawBoxesLit(GLuint vao, int count, const FrameDesc& f, const gl::ShadowCamera& sc, bool shadowsOn);
    void UseLit(GLuint program, const LitLocations& at, const FrameDesc& f, const gl::ShadowCamera& sc, bool shadowsOn);
    void UseDepth(GLuint program, const DepthLocations& at, const glm::mat4& viewProj, const FrameDesc& f);
    // The resident meshes of these layers, with the program in use.
    void DrawResident(std::initializer_list<ResidentLayer> layers, std::initializer_list<ResidentState> states,
                      int* triangles = nullptr);
    // The shadow map for this frame; false when nothing casts.
    bool DrawShadows(const FrameDesc& f, bool residentCasters, gl::ShadowCamera& camera);
    // The shadows of what moves, on the ground.
    void DrawGroundShadows(const FrameDesc& f);
    // Whether a pass of this frame reads the camera's depth texture.
    bool PassesReadDepth(const FrameDesc& f);
    void RunPass(const ShaderPass& pass, const FrameDesc* frame);
    void SetUniforms(const gl::Program& program, const ShaderPass& pass);
    void DrawUi(const FrameDesc& f);
    void AddUiQuad(glm::vec2 p0, glm::vec2 p1, glm::vec2 uv0, glm::vec2 uv1, glm::vec4 color, float radius,
                   float mode, GLuint texture);
    // Quads added from here on turn counter-clockwise by `deg` about `pivot` (0: none).
    void SetUiRotation(float deg, glm::vec2 pivot);
    // The starting value is a turn of 0 degrees, cosine 1 and sine 0, which leaves points where
    // they are.
    glm::vec2 uiPivot{0.0f}, uiRot{1.0f, 0.0f};  // pivot, (cos, sin)
    void AddRect(const UiRect& r);
    GLuint AtlasTexture(const engine::FontAtlas& atlas);
    // Null for an unknown id, and for 0, which is never handed out. The pointer stays good until
    // that texture is released; adding others doesn't move it.
    const Texture* FindTexture(TextureId id) const {
        auto it = textures.find(id);
        return it == textures.end() ? nullptr : &it->second;
    }
};

// ---------------------------------------------------------------------------------------------
// Set-up

bool GlRenderer::Impl::Init() {
    // Builds the programs first, then the buffers and vertex arrays, then the first shadow maps. A
    // failure returns at once and leaves what was already made for Release to free.
    shaders = std::make_unique<gl::ShaderLibrary>(shaderDir);

    std::string log;
    // GLSL ES wants the version directive ahead of the rest of the source, so it goes before the
    // shared vertex code.
    const std::string version = "#version 300 es\n";
    // The box, solid and water fragment shaders begin with this same text, so they look up the
    // shadow map in the same way.
    const std::string fragment = std::string(gl::builtin::kFragmentHead) + gl::builtin::kShadowLookup;
    struct Build {
        GLuint* program;
        std::string vertex, fragment;
        const char* what;
    };
    // Each row points at the member that receives the program, so a program built before a later
    // row fails is already stored where Release finds it.
    const Build builds[] = {
        {&boxProgram, version + gl::builtin::kBoxCommon + gl::builtin::kBoxVertex, fragment + gl::builtin::kBoxFragment,
         "box"},
        {&depthProgram, version + gl::builtin::kBoxCommon + gl::builtin::kDepthVertex, gl::builtin::kDepthFragment,
         "depth"},
        {&solidProgram, version + gl::builtin::kResidentCommon + gl::builtin::kSolidVertex,
         fragment + gl::builtin::kSolidFragment, "solid"},
        {&waterProgram, version + gl::builtin::kResidentCommon + gl::builtin::kWaterVertex,
         fragment + gl::builtin::kWaterFragment, "water"},
        {&residentDepthProgram, version + gl::builtin::kResidentCommon + gl::builtin::kResidentDepthVertex,
         gl::builtin::kDepthFragment, "resident depth"},
        {&groundShadowProgram, version + gl::builtin::kResidentCommon + gl::builtin::kGroundShadowVertex,
         gl::builtin::kGroundShadowFragment, "ground shadow"},
    };
    for (const Build& b : builds) {
        *b.program = gl::BuildProgram(b.vertex, b.fragment, &log);
        if (!*b.program) {
            engine::Debug::LogError(std::string("renderer: ") + b.what + " shader: " + log);
            return false;
        }
    }
    uiProgram = gl::BuildProgram(gl::builtin::kUiVertex, gl::builtin::kUiFragment, &log);
    if (!uiProgram) {
        engine::Debug::LogError("renderer: ui shader: " + log);
        return false;
    }
    // Gives -1 for a uniform that the linker dropped. The glUniform calls ignore -1, so most
    // values can be sent without a test.
    auto loc = [](GLuint p, const char* n) { return glGetUniformLocation(p, n); };
    // Filled by position, and the fields are all GLint: the compiler won't notice two swapped
    // names, so this order has to follow LitLocations.
    auto lit = [&](GLuint p) {
        return LitLocations{loc(p, "u_viewProj"),   loc(p, "u_shadowViewProj"), loc(p, "u_normalOffset"),
                            loc(p, "u_water"),      loc(p, "u_lightDir"),       loc(p, "u_lightColor"),
                            loc(p, "u_ambient"),    loc(p, "u_shadowParams"),   loc(p, "u_shadowMap"),
                            loc(p, "u_anchors")};
    };
    auto depthAt = [&](GLuint p) { return DepthLocations{loc(p, "u_viewProj"), loc(p, "u_water"), loc(p, "u_anchors")}; };
    box = lit(boxProgram);
    solid = lit(solidProgram);
    water = lit(waterProgram);
    depth = depthAt(depthProgram);
    // Also by position, and here anchors comes before water, unlike in DepthLocations.
    groundShadow = {loc(groundShadowProgram, "u_viewProj"), loc(groundShadowProgram, "u_lightDir"),
                    loc(groundShadowProgram, "u_ground"),   loc(groundShadowProgram, "u_shade"),
                    loc(groundShadowProgram, "u_anchors"),  loc(groundShadowProgram, "u_water")};
    residentDepth = depthAt(residentDepthProgram);
    // The store reports its uploads through this callback so that they count in the stats. It
    // captures this, so Impl must not move; GlRenderer keeps it behind a pointer.
    store = std::make_unique<gl::ResidentStore>([this](size_t bytes) { Sent(bytes); });
    store->Init();
    ui = {loc(uiProgram, "u_screen"), loc(uiProgram, "u_texture")};

    // Has to come before the loop below, because SetupInstanceVao records the cube's buffers in
    // each vertex array.
    CreateCube();

    // Three lists, three buffers: the casters are a subset of the opaque boxes, but an instanced
    // draw reads consecutive entries, so they get a buffer of their own.
    for (auto [vao, instances] : {std::pair{&opaqueVao, &opaqueInstances}, std::pair{&transparentVao, &transparentInstances},
                                  std::pair{&casterVao, &casterInstances}}) {
        glGenBuffers(1, instances);
        glGenVertexArrays(1, vao);
        SetupInstanceVao(*vao, *instances);
    }

    // The full-screen quad: identity transform, texture coordinates 0..1 from the bottom-left.
    const float quad[] = {-1, -1, 0, 0, 0, 1, -1, 0, 1, 0, 1, 1, 0, 1, 1, -1, 1, 0, 0, 1};
    const uint16_t quadIndices[] = {0, 1, 2, 2, 3, 0};
    glGenVertexArrays(1, &quadVao);
    glBindVertexArray(quadVao);
    glGenBuffers(1, &quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glGenBuffers(1, &quadIbo);
    // The index buffer binding belongs to the bound vertex array, so this must happen while
    // quadVao is bound; RunPass then binds only the array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quadIndices), quadIndices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    // A vertex is x, y, z, u, v: 20 bytes, with the texture coordinates 12 bytes in. The z of 1 is
    // the far plane, which RunPass relies on for passes after the opaque boxes.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));

    glGenVertexArrays(1, &uiVao);
    glBindVertexArray(uiVao);
    glGenBuffers(1, &uiVbo);
    glGenBuffers(1, &uiIbo);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    // Stays attached to uiVao. DrawUi refills the index buffer with only the vertex array bound,
    // and would write to another buffer if this were missing.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo);
    const GLsizei stride = sizeof(UiVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, shape)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, params)));
    glBindVertexArray(0);

    // A single white texel bound wherever a draw has no texture of its own, so that sampling gives
    // ones.
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &whiteTexture);
    glBindTexture(GL_TEXTURE_2D, whiteTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Makes the maps now, so that UseLit has a depth texture to bind even if no frame has drawn a
    // shadow yet.
    EnsureShadowMap(ShadowDesc{}.mapSize);
    // GL errors stay recorded until asked for, so one check here can catch a failure in the calls
    // above.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        engine::Debug::LogError("renderer: GL error " + std::to_string(error) + " while setting up");
        return false;
    }
    return true;
}

// Builds a cube from -0.5 to 0.5, so that a box's matrix carries its full size. Corners aren't
// shared between faces because each face needs its own normal: 6 faces give 24 vertices and 36
// indices, the 36 that the box draws pass.
void GlRenderer::Impl::CreateCube() {
    std::vector<CubeVertex> vertices;
    std::vector<uint16_t> indices;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            glm::vec3 n(0.0f), u(0.0f), v(0.0f);
            n[axis] = sign;
            // u x v = n keeps every face counter-clockwise seen from outside.
            u[(axis + (sign > 0 ? 1 : 2)) % 3] = 1.0f;
            // For axis 0 and sign +1, u is y and v is z, and y x z = +x. For sign -1 they trade
            // places, and z x y = -x.
            v[(axis + (sign > 0 ? 2 : 1)) % 3] = 1.0f;
            auto base = static_cast<uint16_t>(vertices.size());
            // Walks the face's corners in counter-clockwise order. On the +x face the corner (-1,
            // -1) becomes (0.5, -0.5, -0.5).
            for (glm::vec2 c : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
                vertices.push_back({0.5f * (n + c.x * u + c.y * v), n});
            for (uint16_t i : {0, 1, 2, 2, 3, 0}) indices.push_back(static_cast<uint16_t>(base + i));
        }
    }
    glGenBuffers(1, &cubeVbo);
    glBindBuffer(GL_ARRAY_BUFFER, cubeVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(CubeVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glGenBuffers(1, &cubeIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cubeIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
}

// Ties the cube's vertices and one instance buffer into a vertex array. It records buffer names,
// not storage, so Upload can reallocate an instance buffer without this being done again.
void GlRenderer::Impl::SetupInstanceVao(GLuint vao, GLuint instances) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, cubeVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, cubeIbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex),
                          reinterpret_cast<void*>(offsetof(CubeVertex, normal)));
    // glVertexAttribPointer takes whichever array buffer is bound at the call, so the attributes
    // above read the cube and those below read the instances.
    glBindBuffer(GL_ARRAY_BUFFER, instances);
    const GLsizei stride = sizeof(BoxInstance);
    // A mat4 attribute takes four locations, one per column: column c goes to location 2 + c and
    // starts 16 * c bytes in.
    for (int c = 0; c < 4; ++c) {
        glEnableVertexAttribArray(2 + c);
        glVertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(c * 4 * sizeof(float)));
        // A divisor of 1 moves on once per box rather than once per vertex, so the cube's 24
        // vertices see the same matrix.
        glVertexAttribDivisor(2 + c, 1);
    }
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(BoxInstance, color)));
    glVertexAttribDivisor(6, 1);
    glEnableVertexAttribArray(7);
    glVertexAttribIPointer(7, 1, GL_UNSIGNED_INT, stride, reinterpret_cast<void*>(offsetof(BoxInstance, flags)));
    glVertexAttribDivisor(7, 1);
    glBindVertexArray(0);
}

// Brings both shadow maps to the wanted size, clamped to what the limits and the GL allow, and
// does nothing if they have it. Otherwise it leaves the default framebuffer bound, so callers bind
// their target afterwards.
void GlRenderer::Impl::EnsureShadowMap(int size) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // A request for 100 gives 256, and one for 8192 gives 4096 or less if the GL allows less. The
    // inner max keeps the upper bound from falling below the lower one, which std::clamp requires.
    size = std::clamp(size, kMinShadowMap, std::min(kMaxShadowMap, std::max(maxSize, kMinShadowMap)));
    if (size == shadowMapSize) return;
    // Both maps get the same size and format, because GL ES refuses to copy depth between unlike
    // formats and DrawShadows copies one into the other.
    for (auto [texture, fbo] : {std::pair{&shadowMap, &shadowFbo}, std::pair{&restingMap, &restingFbo}}) {
        if (!*texture) glGenTextures(1, texture);
        if (!*fbo) glGenFramebuffers(1, fbo);
        glBindTexture(GL_TEXTURE_2D, *texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Makes a lookup return the result of comparing against the stored depth. Linear filtering
        // then blends neighbouring results into a softer edge; GL ES 3 doesn't filter depth
        // textures without this.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, *texture, 0);
        GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            WarnOnce("shadow map framebuffer incomplete");
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    shadowMapSize = size;
    // New storage holds nothing usable, so the next DrawShadows must draw the kept map whole, not
    // just a part.
    restingValid = false;
}

// Allocates the texture that the camera's depth is drawn into, at exactly the frame's size, so a
// resize reallocates it.
void GlRenderer::Impl::EnsureDepthTexture(glm::ivec2 size) {
    if (size == depthSize) return;
    if (!depthTexture) glGenTextures(1, &depthTexture);
    if (!depthFbo) glGenFramebuffers(1, &depthFbo);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    // Read as plain depth with no comparison mode, and GL ES 3 allows only nearest filtering for
    // that.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindFramebuffer(GL_FRAMEBUFFER, depthFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) WarnOnce("depth texture framebuffer incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    depthSize = size;
}

// Frees the GL objects and needs the context current. It also works after an Init that stopped
// half way: GL ignores deletion of the name 0, and the store is tested for null.
void GlRenderer::Impl::Release() {
    shaders.reset();
    if (store) store->Release();
    for (auto& [id, t] : textures) {
        glDeleteTextures(1, &t.texture);
        if (t.framebuffer) glDeleteFramebuffers(1, &t.framebuffer);
    }
    textures.clear();
    for (auto& [id, t] : atlasTextures) glDeleteTextures(1, &t);
    atlasTextures.clear();
    GLuint buffers[] = {cubeVbo, cubeIbo, opaqueInstances, transparentInstances, casterInstances,
                        quadVbo, quadIbo, uiVbo, uiIbo};
    // The counts here and below are written by hand, so adding a handle to one of these arrays
    // means raising its count too.
    glDeleteBuffers(9, buffers);
    GLuint vaos[] = {opaqueVao, transparentVao, casterVao, quadVao, uiVao};
    glDeleteVertexArrays(5, vaos);
    GLuint texs[] = {whiteTexture, shadowMap, restingMap, depthTexture};
    glDeleteTextures(4, texs);
    GLuint fbos[] = {shadowFbo, restingFbo, depthFbo};
    glDeleteFramebuffers(3, fbos);
    glDeleteProgram(boxProgram);
    glDeleteProgram(depthProgram);
    glDeleteProgram(solidProgram);
    glDeleteProgram(waterProgram);
    glDeleteProgram(residentDepthProgram);
    glDeleteProgram(groundShadowProgram);
    glDeleteProgram(uiProgram);
}

// ---------------------------------------------------------------------------------------------
// Boxes

void GlRenderer::Impl::Upload(GLuint buffer, size_t& capacity, const std::vector<BoxInstance>& data) {
    // With no boxes the old contents stay in the buffer, so callers must not draw from it: Render
    // and DrawShadows test for an empty list first.
    if (data.empty()) return;
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const size_t bytes = data.size() * sizeof(BoxInstance);
    if (bytes > capacity) {
        // At least doubling keeps a slowly growing scene from reallocating larger each frame. Ten
        // boxes take 840 bytes; an eleventh needs 924, and the storage becomes 1680.
        capacity = std::max(bytes, capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    } else {
        // Orphan last frame's storage so the driver need not wait for it.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data.data());
    Sent(bytes);
}

// Packs amplitude, time multiplied by speed, and wave number into one vec4. The lit, depth and
// ground shadow programs are sent the same value, so what they derive from it agrees.
static glm::vec4 WaterUniform(const FrameDesc& f) {
    // The wave number is 2 pi over the wavelength, so a wavelength of 2 gives about 3.14. Zero,
    // negative or tiny wavelengths give 0 rather than a division that blows up.
    float k = f.water.wavelength > 1e-3f ? 6.2831853f / f.water.wavelength : 0.0f;
    return {f.water.amplitude, f.time * f.water.speed, k, 0.0f};
}

// Selects a depth program and sets its uniforms. The caller chooses framebuffer, viewport, depth
// and culling state, and viewProj may be the shadow camera's or the view's.
void GlRenderer::Impl::UseDepth(GLuint program, const DepthLocations& at, const glm::mat4& viewProj,
                                const FrameDesc& f) {
    glUseProgram(program);
    glUniformMatrix4fv(at.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform4fv(at.water, 1, glm::value_ptr(WaterUniform(f)));
    // Skips the binding when the program doesn't read anchors. Unit 0 is made active again because
    // other code binds textures without choosing a unit.
    if (at.anchors >= 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, store->anchorTexture());
        glUniform1i(at.anchors, 1);
        glActiveTexture(GL_TEXTURE0);
    }
}

// Draws `count` instances from the start of the buffer tied to vao; count must not exceed what
// Upload last put there.
void GlRenderer::Impl::DrawBoxesDepth(GLuint vao, int count, const glm::mat4& viewProj, const FrameDesc& f) {
    UseDepth(depthProgram, depth, viewProj, f);
    glBindVertexArray(vao);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, count);
    ++stats.drawCalls;
}

// Selects a lit program and sets its light, shadow and water uniforms. With shadowsOn false, sc
// may still be a default camera; its matrix is sent, but the first component of u_shadowParams is
// 0 to say so.
void GlRenderer::Impl::UseLit(GLuint program, const LitLocations& at, const FrameDesc& f, const gl::ShadowCamera& sc,
                              bool shadowsOn) {
    glUseProgram(program);
    const glm::mat4 viewProj = f.projection * f.view;
    glUniformMatrix4fv(at.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniformMatrix4fv(at.shadowViewProj, 1, GL_FALSE, glm::value_ptr(sc.viewProj));
    // One and a half times texelWorld, so the offset shrinks as the map gets finer: a texelWorld
    // of 0.02 gives 0.03.
    glUniform1f(at.normalOffset, shadowsOn ? sc.texelWorld * 1.5f : 0.0f);
    glUniform4fv(at.water, 1, glm::value_ptr(WaterUniform(f)));
    // Normalizing a zero vector would give NaN and spoil the lighting, so a missing direction
    // becomes straight down.
    glm::vec3 dir = glm::length(f.light.direction) > 1e-6f ? glm::normalize(f.light.direction) : glm::vec3(0, -1, 0);
    glUniform3fv(at.lightDir, 1, glm::value_ptr(dir));
    glUniform3fv(at.lightColor, 1, glm::value_ptr(f.light.color));
    glUniform3fv(at.ambient, 1, glm::value_ptr(f.light.ambient));
    glUniform4f(at.shadowParams, shadowsOn ? 1.0f : 0.0f, std::clamp(f.shadows.strength, 0.0f, 1.0f), 0.0f, 0.0f);
    glActiveTexture(GL_TEXTURE0);
    // shadowSampled is 0 until DrawShadows first succeeds. A map with comparison on is bound even
    // then, as the fallback has the same format and settings.
    glBindTexture(GL_TEXTURE_2D, shadowSampled ? shadowSampled : shadowMap);
    glUniform1i(at.shadowMap, 0);
    if (at.anchors >= 0) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, store->anchorTexture());
        glUniform1i(at.anchors, 1);
        glActiveTexture(GL_TEXTURE0);
    }
}

void GlRenderer::Impl::DrawBoxesLit(GLuint vao, int count, const FrameDesc& f, const gl::ShadowCamera& sc,
                                    bool shadowsOn) {
    UseLit(boxProgram, box, f, sc, shadowsOn);
    glBindVertexArray(vao);
    glDrawElementsInstanced(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr, count);
    ++stats.drawCalls;
}

// Draws each layer and state pair with the program already in use, adding to `triangles` if it is
// given. Asked for three layers in three states it makes at most five draws: casters in each
// state, receivers and water only at rest.
void GlRenderer::Impl::DrawResident(std::initializer_list<ResidentLayer> layers, std::initializer_list<ResidentState> states,
                                    int* triangles) {
    for (ResidentLayer layer : layers)
        for (ResidentState state : states) {
            // Only casters are drawn in states other than Resting. The `draws` lambda in Render
            // applies the same rule, and the two must stay alike.
            if (state != ResidentState::Resting && layer != ResidentLayer::Casters) continue;
            const int n = store->Draw(layer, state);
            // The store returns 0 when it drew nothing, which must not count as a draw call.
            if (n == 0) continue;
            ++stats.drawCalls;
            if (triangles) *triangles += n;
        }
}

// Asks for the same program variant as RunPass will, as another set of keywords may not use the
// depth texture. Passes whose program can't be had are passed over, as RunPass does.
bool GlRenderer::Impl::PassesReadDepth(const FrameDesc& f) {
    for (const ShaderPass& p : f.passes) {
        const gl::Program* program = shaders->Get(p.shader, p.pass, p.keywords);
        if (program && program->Find("_CameraDepthTexture")) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Shader passes

void GlRenderer::Impl::SetUniforms(const gl::Program& program, const ShaderPass& pass) {
    // Sends the pass's named values to the program, which must already be in use, since glUniform
    // acts on the current one.
    for (const Uniform& u : pass.uniforms) {
        const gl::ActiveUniform* a = program.Find(u.name);
        if (!a) continue;  // unused by this variant: fine
        bool ok = true;
        if (auto* f = std::get_if<float>(&u.value)) {
            ok = a->type == GL_FLOAT;
            if (ok) glUniform1f(a->location, *f);
        } else if (auto* v = std::get_if<glm::vec4>(&u.value)) {
            // A vec4 may also feed a vec3 or vec2 uniform, which takes its leading components.
            switch (a->type) {
                case GL_FLOAT_VEC4: glUniform4fv(a->location, 1, glm::value_ptr(*v)); break;
                case GL_FLOAT_VEC3: glUniform3fv(a->location, 1, glm::value_ptr(*v)); break;
                case GL_FLOAT_VEC2: glUniform2fv(a->location, 1, glm::value_ptr(*v)); break;
                default: ok = false;
            }
        } else if (auto* fa = std::get_if<std::vector<float>>(&u.value)) {
            ok = a->type == GL_FLOAT;
            // Sends no more than the shader's array holds: ten floats for an array of eight send
            // eight. With fewer values, the elements past them keep what an earlier pass set,
            // because uniforms persist in a program.
            auto n = static_cast<GLsizei>(std::min<size_t>(fa->size(), static_cast<size_t>(a->size)));
            if (ok && n > 0) glUniform1fv(a->location, n, fa->data());
        } else if (auto* va = std::get_if<std::vector<glm::vec4>>(&u.value)) {
            ok = a->type == GL_FLOAT_VEC4;
            auto n = static_cast<GLsizei>(std::min<size_t>(va->size(), static_cast<size_t>(a->size)));
            // The test for n > 0 comes first because (*va)[0] must not be evaluated on an empty
            // vector.
            if (ok && n > 0) glUniform4fv(a->location, n, glm::value_ptr((*va)[0]));
        }
        // On a mismatch nothing is sent, so the uniform keeps its earlier value and the pass still
        // draws.
        if (!ok) WarnOnce("shader \"" + pass.shader + "\": uniform " + u.name + " given a value of another type");
    }
}

// Draws the full-screen quad with one shader, into a render texture or onto the screen. For the
// screen it neither binds a framebuffer nor sets the viewport: it relies on Render having done so,
// which is why a pass into a texture puts both back at the end.
void GlRenderer::Impl::RunPass(const ShaderPass& pass, const FrameDesc* frame) {
    const gl::Program* program = shaders->Get(pass.shader, pass.pass, pass.keywords);
    if (!program) return;

    glm::ivec2 size(0);
    if (pass.target != 0) {
        const Texture* t = FindTexture(pass.target);
        // An ordinary texture has no framebuffer to draw into, so naming one as a target is
        // refused just like an unknown id.
        if (!t || !t->framebuffer) {
            WarnOnce("shader \"" + pass.shader + "\": target is not a render texture");
            return;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        glViewport(0, 0, t->width, t->height);
        glDisable(GL_DEPTH_TEST);
        size = {t->width, t->height};
    } else {
        // ExecutePass gives no frame, so there is no screen size to work with.
        if (!frame) {
            WarnOnce("shader \"" + pass.shader + "\": a pass outside a frame needs a render texture target");
            return;
        }
        size = {frame->width, frame->height};
        if (pass.stage == PassStage::AfterOpaque) {
            // The quad sits on the far plane: it shows only where no box wrote depth.
            glEnable(GL_DEPTH_TEST);
            // The depth buffer is cleared to 1 and the quad lies at 1, so the usual GL_LESS would
            // reject it even where nothing was drawn.
            glDepthFunc(GL_LEQUAL);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
    }
    // Passes leave the depth buffer alone, so the transparent boxes drawn later still test against
    // the scene.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    if (pass.alphaBlend) {
        glEnable(GL_BLEND);
        // Alpha has its own factors so that an opaque target stays opaque: source alpha 0.5 over 1
        // gives 0.5 + 1 * 0.5 = 1, where the colour factors would give 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }

    glUseProgram(program->id);
    // Runs before the built-in names below, so a pass that supplies its own _ScreenSize has it
    // overwritten.
    SetUniforms(*program, pass);
    // Size of the target being drawn, then its reciprocals. Neither can be zero, since Render and
    // CreateTexture turn such sizes away.
    if (const auto* screen = program->Find("_ScreenSize"))
        glUniform4f(screen->location, static_cast<float>(size.x), static_cast<float>(size.y), 1.0f / size.x, 1.0f / size.y);
    if (const auto* mainTex = program->Find("_MainTex")) {
        const Texture* t = FindTexture(pass.texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, t ? t->texture : whiteTexture);
        glUniform1i(mainTex->location, 0);
        if (pass.texture != 0 && !t) WarnOnce("shader \"" + pass.shader + "\": unknown texture");
    }
    // When the frame asks for depth, PassesReadDepth has found this program too, so the texture
    // was drawn this frame. In other cases white, a depth of 1, takes its place.
    if (const auto* depthTex = program->Find("_CameraDepthTexture")) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, frame && frame->depthTexture ? depthTexture : whiteTexture);
        glUniform1i(depthTex->location, 1);
        glActiveTexture(GL_TEXTURE0);
    }
    glBindVertexArray(quadVao);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    ++stats.drawCalls;

    // Without a frame the viewport stays at the target's size; Render sets its own before drawing.
    if (pass.target != 0) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (frame) glViewport(0, 0, frame->width, frame->height);
    }
}

// ---------------------------------------------------------------------------------------------
// UI

void GlRenderer::Impl::AddUiQuad(glm::vec2 p0, glm::vec2 p1, glm::vec2 uv0, glm::vec2 uv1, glm::vec4 color,
                                 float radius, float mode, GLuint texture) {
    // Rectangles pass texture 0 and join whatever batch is open, and a batch with no texture yet
    // takes the first real one. So rectangle, glyph of 5, rectangle, image of 7 become two
    // batches: texture 5 with quads 0 to 2, then texture 7 with quad 3. The drawing order is
    // unchanged.
    if (uiBatches.empty() || (texture != 0 && uiBatches.back().texture != 0 && uiBatches.back().texture != texture)) {
        int first = uiBatches.empty() ? 0 : uiBatches.back().firstQuad + uiBatches.back().quads;
        uiBatches.push_back({texture, first, 0});
    }
    if (texture != 0) uiBatches.back().texture = texture;
    ++uiBatches.back().quads;

    // Centre and half size are taken before the quad grows, so the shader is told the true
    // rectangle even though its quad reaches a unit further.
    const glm::vec2 centre = 0.5f * (p0 + p1);
    const glm::vec2 half = 0.5f * (p1 - p0);
    // Rounded rectangles get a pixel of room for their soft edge.
    const glm::vec2 grow = mode < 0.5f ? glm::vec2(1.0f) : glm::vec2(0.0f);
    const glm::vec2 q0 = p0 - grow, q1 = p1 + grow;
    // Counter-clockwise from the lower corner with y pointing up, matching the 0, 1, 2, 2, 3, 0
    // index pattern in DrawUi.
    const glm::vec2 corners[4] = {{q0.x, q0.y}, {q1.x, q0.y}, {q1.x, q1.y}, {q0.x, q1.y}};
    const glm::vec2 uvs[4] = {{uv0.x, uv0.y}, {uv1.x, uv0.y}, {uv1.x, uv1.y}, {uv0.x, uv1.y}};
    for (int i = 0; i < 4; ++i) {
        // Stays in the rectangle's own unrotated axes, while only the position handed on as `at`
        // is turned.
        glm::vec2 local = corners[i] - centre;
        glm::vec2 d = corners[i] - uiPivot;
        // The usual 2D rotation about the pivot: at 90 degrees uiRot is (0, 1), and an offset of
        // (1, 0) becomes (0, 1).
        glm::vec2 at = uiPivot + glm::vec2(d.x * uiRot.x - d.y * uiRot.y, d.x * uiRot.y + d.y * uiRot.x);
        uiVertices.push_back({at, uvs[i], color, glm::vec4(local, half), glm::vec2(radius, mode)});
    }
}

// Stays in force until the next call, so DrawUi sets it for each item it adds, even with an angle
// of 0.
void GlRenderer::Impl::SetUiRotation(float deg, glm::vec2 pivot) {
    float r = glm::radians(deg);
    uiRot = glm::vec2(std::cos(r), std::sin(r));
    uiPivot = pivot;
}

// Adds one quad, or two when the rectangle has an edge strip along its bottom. The rotation set
// before the call applies to both.
void GlRenderer::Impl::AddRect(const UiRect& r) {
    if (r.size.x <= 0.0f || r.size.y <= 0.0f) return;
    auto rounded = [&](glm::vec2 p0, glm::vec2 p1, glm::vec4 color) {
        glm::vec2 half = 0.5f * (p1 - p0);
        // No more than half the shorter side, where the ends become round: a 40 by 10 rectangle
        // asking for 20 gets 5.
        float radius = std::clamp(r.radius, 0.0f, std::min(half.x, half.y));
        AddUiQuad(p0, p1, {0, 0}, {0, 0}, color, radius, 0.0f, 0);
    };
    const glm::vec2 p0 = r.position, p1 = r.position + r.size;
    const float edge = std::clamp(r.edgeHeight, 0.0f, r.size.y);
    if (edge > 0.0f) {
        // An edge colour with no alpha means it wasn't given, so the rectangle's own colour at 70%
        // brightness is used.
        glm::vec4 edgeColor = r.edgeColor.a > 0.0f ? r.edgeColor : glm::vec4(glm::vec3(r.color) * 0.7f, r.color.a);
        // Two overlapping rectangles, the edge first and the face over it, shifted up. With height
        // 20 and edge 4, the edge spans 0 to 16 and the face 4 to 20, which leaves 0 to 4 showing
        // below.
        rounded(p0, {p1.x, p1.y - edge}, edgeColor);
        rounded({p0.x, p0.y + edge}, p1, r.color);
    } else {
        rounded(p0, p1, r.color);
    }
}

// Uploads an atlas the first time its id is seen and reuses that texture afterwards, so an id must
// stand for the same pixels until SetFont clears the cache.
GLuint GlRenderer::Impl::AtlasTexture(const engine::FontAtlas& atlas) {
    auto it = atlasTextures.find(atlas.id);
    if (it != atlasTextures.end()) return it->second;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Atlas rows are packed with one byte per pixel. With GL's default alignment of 4, a width of
    // 5 would be read as 8 bytes a row and the glyphs would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.pixels.data());
    Sent(atlas.pixels.size());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    atlasTextures.emplace(atlas.id, t);
    return t;
}

// Turns the items into quads in list order, uploads only the vertices that differ from last time,
// and draws them batch by batch. Since there is no depth test, later items cover earlier ones.
void GlRenderer::Impl::DrawUi(const FrameDesc& f) {
    uiVertices.clear();
    uiBatches.clear();
    for (const UiItem& item : f.ui) {
        // What is wholly transparent leaves every pixel as it is: not drawn at all.
        if (const auto* r = std::get_if<UiRect>(&item)) {
            // A clear face doesn't rule out a visible edge. If the edge colour has no alpha
            // either, AddRect would fall back on the face's alpha, which is zero here.
            if (r->color.a <= 0.0f && (r->edgeHeight <= 0.0f || (r->edgeColor.a <= 0.0f))) continue;
            SetUiRotation(r->rotationDeg, r->position + 0.5f * r->size);
            AddRect(*r);
        } else if (const auto* im = std::get_if<UiImage>(&item)) {
            if (im->tint.a <= 0.0f) continue;
            const Texture* t = FindTexture(im->texture);
            if (!t) {
                // An image with id 0 is simply left out; only an id that isn't found is worth a
                // warning.
                if (im->texture != 0) WarnOnce("ui image with an unknown texture");
                continue;
            }
            // Game textures hold their top row first; render textures were drawn bottom row first.
            glm::vec4 uv = im->uvRect;
            SetUiRotation(im->rotationDeg, im->position + 0.5f * im->size);
            // With a uvRect of (0, 0, 1, 1), an ordinary texture has its top at v = 0 and a render
            // texture has it at v = 1.
            float vTop = t->framebuffer ? uv.w : uv.y, vBottom = t->framebuffer ? uv.y : uv.w;
            AddUiQuad(im->position, im->position + im->size, {uv.x, vBottom}, {uv.z, vTop}, im->tint, 0.0f, 1.0f,
                      t->texture);
        } else if (const auto* tx = std::get_if<UiText>(&item)) {
            if (tx->color.a <= 0.0f) continue;
            // Written as a negated comparison so that a NaN size is turned away too.
            if (!font || tx->text.empty() || !(tx->pixelSize > 0.0f)) {
                if (!font && !tx->text.empty()) WarnOnce("text drawn before a font was set");
                continue;
            }
            glyphs.clear();
            const engine::FontAtlas& atlas = font->Layout(tx->text, tx->pixelSize, tx->position, tx->pivot, glyphs);
            if (atlas.width == 0) continue;
            GLuint t = AtlasTexture(atlas);
            // Text turns about its anchor position, whereas rectangles and images turn about their
            // centre.
            SetUiRotation(tx->rotationDeg, tx->position);
            for (const auto& g : glyphs) AddUiQuad(g.p0, g.p1, g.uv0, g.uv1, tx->color, 0.0f, 2.0f, t);
        }
    }
    if (uiVertices.empty()) return;

    const size_t quads = uiVertices.size() / 4;
    stats.uiQuads = static_cast<int>(quads);
    // Must precede the index upload below, since the index buffer is reached through the bound
    // vertex array.
    glBindVertexArray(uiVao);
    // The indices depend only on a quad's number, so the buffer is rewritten only when it has to
    // grow. Quad 2 uses 8, 9, 10, 10, 11, 8.
    if (quads > uiQuadIndexCapacity) {
        uiQuadIndexCapacity = std::max(quads, uiQuadIndexCapacity * 2);
        std::vector<uint32_t> indices;
        indices.reserve(uiQuadIndexCapacity * 6);
        for (uint32_t q = 0; q < uiQuadIndexCapacity; ++q)
            for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) indices.push_back(q * 4 + i);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        Sent(indices.size() * sizeof(uint32_t));
    }
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    const size_t bytes = uiVertices.size() * sizeof(UiVertex);
    if (bytes > uiVertexCapacity) {
        uiVertexCapacity = std::max(bytes, 2 * uiVertexCapacity);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertexCapacity), nullptr, GL_DYNAMIC_DRAW);
        // The new storage is empty, so forgetting what was sent makes the comparison below upload
        // everything.
        uiSent.clear();
    }
    // Most frames the HUD is what it was: only the quads that changed go up.
    size_t first = 0, last = uiVertices.size();
    // Equal vertices are trimmed from the front, and from the back only if the count is unchanged,
    // since otherwise the same index means another quad. If one quad in the middle of 100 changes
    // colour, at most its four vertices, 224 bytes, go up.
    const size_t same = std::min(uiSent.size(), uiVertices.size());
    auto equal = [](const UiVertex& a, const UiVertex& b) { return std::memcmp(&a, &b, sizeof(UiVertex)) == 0; };
    while (first < same && equal(uiVertices[first], uiSent[first])) ++first;
    if (last == uiSent.size())
        while (last > first && equal(uiVertices[last - 1], uiSent[last - 1])) --last;
    // Writes into the existing storage rather than orphaning it as Upload does, because the
    // vertices left out must keep their values. When both ends meet there is nothing to send.
    if (first < last) {
        glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * sizeof(UiVertex)),
                        static_cast<GLsizeiptr>((last - first) * sizeof(UiVertex)), uiVertices.data() + first);
        Sent((last - first) * sizeof(UiVertex));
    }
    // If the UI shrank, older quads remain past this end in the buffer. They aren't drawn, and as
    // uiSent doesn't list them they are sent anew when the count grows.
    uiSent = uiVertices;

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(uiProgram);
    glUniform2f(ui.screen, static_cast<float>(f.width), static_cast<float>(f.height));
    glUniform1i(ui.texture, 0);
    glActiveTexture(GL_TEXTURE0);
    for (const UiBatch& b : uiBatches) {
        glBindTexture(GL_TEXTURE_2D, b.texture ? b.texture : whiteTexture);
        // The offset is in bytes: a batch that starts at quad 3 begins 3 * 6 * 4 = 72 bytes into
        // the indices.
        glDrawElements(GL_TRIANGLES, b.quads * 6, GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<size_t>(b.firstQuad) * 6 * sizeof(uint32_t)));
        ++stats.drawCalls;
    }
}

// ---------------------------------------------------------------------------------------------
// Shadows

bool GlRenderer::Impl::DrawShadows(const FrameDesc& f, bool residentCasters, gl::ShadowCamera& camera) {
    // Returning false leaves `camera` as it was, and the lit pass then runs with shadows off.
    if (!f.shadows.enabled || (casters.empty() && !residentCasters)) return false;
    EnsureShadowMap(f.shadows.mapSize);
    gl::ShadowFit fit(f.view, f.projection, f.light.direction);
    // The camera is fitted to opaque boxes that don't cast as well, since they still receive
    // shadows.
    for (const BoxInstance& b : opaque) fit.Add(b.model);
    for (const glm::mat4& b : f.residentBounds) fit.Add(b);
    const gl::ShadowCamera wanted = fit.Finish(shadowMapSize);
    if (!wanted.valid) return false;

    // The resting casters' shadow is kept while the view stays within the kept map and none of them
    // came, went or moved; the map looks a little wider than the view for that, so the camera can
    // glide a while before it is drawn again.
    if (!gl::Covers(restingCamera, wanted)) {
        // The margin is 2 for small views and 8% of the extent beyond 25: an extent of 10 widens
        // by 2, one of 50 by 4.
        restingCamera = gl::Widened(wanted, std::max(2.0f, 0.08f * wanted.extent), 4.0f, shadowMapSize);
        restingValid = false;
    }
    // The camera the map was drawn with, not the one wanted now: the lit pass has to look up with
    // the same matrix.
    camera = restingCamera;
    const glm::mat4& viewProj = camera.viewProj;

    // Pushes the stored depth slightly away from the light, so that a lit surface doesn't shadow
    // itself through rounding.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    glViewport(0, 0, shadowMapSize, shadowMapSize);
    // Unseen casters aren't drawn by the lit pass but still throw shadows, so they belong in the
    // kept map.
    const bool resting = residentCasters && (store->Draws(ResidentLayer::Casters, ResidentState::Resting) ||
                                             store->Draws(ResidentLayer::Casters, ResidentState::Unseen));
    // Boxes sent with the frame draw their shadow every frame, and so do resident movers unless they
    // throw theirs on the ground (DrawGroundShadows).
    const bool residentMovers = residentCasters && f.shadows.moversInMap &&
                                store->Draws(ResidentLayer::Casters, ResidentState::Moving);
    const bool moving = !casters.empty() || residentMovers;
    // Only where resting casters came, went or moved is the kept map drawn again.
    const bool changed = store->TakeRestingChanges(restingChanges);
    glm::ivec4 area(0, 0, shadowMapSize, shadowMapSize);  // x0, y0, x1, y1 in texels
    bool redraw = !restingValid;
    if (!redraw && changed) {
        // Begins inside out, so that the first corner sets both ends.
        glm::vec2 lo(1e30f), hi(-1e30f);
        for (const glm::mat4& b : restingChanges) {
            const glm::mat4 m = viewProj * b;
            for (int i = 0; i < 8; ++i) {
                // The bits of i choose the corner: i = 5 is binary 101, which gives (0.5, -0.5,
                // 0.5).
                const glm::vec4 c = m * glm::vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1.0f);
                // Uses x and y without dividing by w, which fits a projection that leaves w at 1,
                // as a parallel light's does.
                lo = glm::min(lo, glm::vec2(c));
                hi = glm::max(hi, glm::vec2(c));
            }
        }
        const float n = static_cast<float>(shadowMapSize);
        // Two texels more each way: the filtered lookup reads its neighbours.
        const glm::ivec2 a = glm::ivec2(glm::floor((lo * 0.5f + 0.5f) * n)) - 2;
        // Maps -1..1 to texels. On a 1024 map, a low end of -0.5 gives 256 - 2 = 254, and a high
        // end of 0 gives 512 + 2 = 514.
        const glm::ivec2 b = glm::ivec2(glm::ceil((hi * 0.5f + 0.5f) * n)) + 2;
        area = glm::ivec4(glm::max(a, glm::ivec2(0)), glm::min(b, glm::ivec2(shadowMapSize)));
        // Changes that lie wholly outside the map clamp to an empty area, and nothing needs
        // drawing.
        redraw = area.x < area.z && area.y < area.w;
    }
    if (redraw) {
        glBindFramebuffer(GL_FRAMEBUFFER, restingFbo);
        const bool part = restingValid;
        // The scissor confines both the clear and the draws. Resting casters are all drawn again
        // inside it, because the clear also wipes the shadows of neighbours that didn't change.
        if (part) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(area.x, area.y, area.z - area.x, area.w - area.y);
        }
        glClear(GL_DEPTH_BUFFER_BIT);
        // The clear above happens even when no resting caster is left, so the shadow of the last
        // one to go disappears.
        if (resting) {
            UseDepth(residentDepthProgram, residentDepth, viewProj, f);
            DrawResident({ResidentLayer::Casters}, {ResidentState::Resting, ResidentState::Unseen});
        }
        // Left on, the scissor would also cut the copy below and later clears.
        glDisable(GL_SCISSOR_TEST);
        ++stats.shadowRedraws;
        restingValid = true;
    }
    // With nothing moving the lit pass reads the kept map itself; else a copy with the movers on it.
    shadowSampled = restingMap;
    if (moving) {
        // Movers go onto a copy, so the kept map stays free of them and can serve the next frame.
        // A depth copy must use GL_NEAREST.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, restingFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowFbo);
        glBlitFramebuffer(0, 0, shadowMapSize, shadowMapSize, 0, 0, shadowMapSize, shadowMapSize, GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        shadowSampled = shadowMap;
        if (!casters.empty()) DrawBoxesDepth(casterVao, static_cast<int>(casters.size()), viewProj, f);
        if (residentMovers) {
            UseDepth(residentDepthProgram, residentDepth, viewProj, f);
            DrawResident({ResidentLayer::Casters}, {ResidentState::Moving});
        }
    }
    // The shadow framebuffer and viewport may still be set here; Render binds its own next.
    glDisable(GL_POLYGON_OFFSET_FILL);
    return true;
}

// Darkens the ground under moving resident casters by drawing them flattened and multiplying what
// is already on the screen. It therefore runs after the lit surfaces and relies on the stencil
// that Render cleared.
void GlRenderer::Impl::DrawGroundShadows(const FrameDesc& f) {
    const glm::vec3 d = glm::length(f.light.direction) > 1e-6f ? glm::normalize(f.light.direction) : glm::vec3(0, -1, 0);
    if (d.y > -1e-3f) return;  // a light along the ground casts no shadow on it
    // What a full shadow leaves of a lit top face: the direct light's share taken away.
    const glm::vec3 ambient = f.light.ambient;
    // An upward face gets the light's colour scaled by the cosine of its angle to the light, which
    // is -d.y.
    const glm::vec3 direct = f.light.color * -d.y;
    const float strength = std::clamp(f.shadows.strength, 0.0f, 1.0f);
    // With ambient 0.3, direct 0.6 and full strength, this is 0.3 / 0.9, about 0.33; with strength
    // 0 it is 1, no change. The floor avoids dividing by zero when there is no light.
    const glm::vec3 shade = (ambient + direct * (1.0f - strength)) / glm::max(ambient + direct, glm::vec3(1e-4f));

    glUseProgram(groundShadowProgram);
    const glm::mat4 viewProj = f.projection * f.view;
    glUniformMatrix4fv(groundShadow.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
    glUniform3fv(groundShadow.lightDir, 1, glm::value_ptr(d));
    glUniform1f(groundShadow.ground, f.groundHeight);
    glUniform3fv(groundShadow.shade, 1, glm::value_ptr(shade));
    glUniform4fv(groundShadow.water, 1, glm::value_ptr(WaterUniform(f)));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, store->anchorTexture());
    glUniform1i(groundShadow.anchors, 1);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    // Flattened, the faces turned to the light keep their turn and the others flip: the first alone
    // make the whole shadow, so the others are culled.
    glEnable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Multiplies the screen's colour by the shade and leaves its alpha alone: 0.9 under a shade of
    // 0.33 becomes about 0.3.
    glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(-1.0f, -8.0f);  // on the ground it lies on, not under it
    // Each pixel darkened once, however many faces fall on it.
    glEnable(GL_STENCIL_TEST);
    // The first face to pass raises the stencil to 1, and later ones on that pixel fail the test.
    // This needs stencil bits in the default framebuffer, as without them the test passes each
    // time.
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    DrawResident({ResidentLayer::Casters}, {ResidentState::Moving});
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    // Puts back the depth settings Render began with, and the stencil test must be off before the
    // passes and the UI draw.
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
}

// ---------------------------------------------------------------------------------------------
// The frame

RenderStats GlRenderer::Render(const FrameDesc& f) {
    Impl& m = *impl_;
    const auto t0 = Clock::now();
    // Reset before the size check, so that a skipped frame reports zeros and not the last frame's
    // numbers.
    m.stats = RenderStats{};
    if (f.width <= 0 || f.height <= 0) {
        m.WarnOnce("frame with no size skipped");
        return m.stats;
    }

    // Split opaque from blended; blended ones go back to front. A mirroring matrix turns the cube
    // inside out; the cube is symmetric, so flipping its x column draws the same box the right way.
    m.opaque.clear();
    m.transparent.clear();
    m.casters.clear();
    m.order.clear();
    for (const BoxInstance& b : f.boxes) {
        BoxInstance g = b;
        if (glm::determinant(glm::mat3(g.model)) < 0.0f) g.model[0] = -g.model[0];
        if (g.color.a < 0.999f) {
            // The camera looks down -z, so a more negative z is farther off: a box at -20 sorts
            // before one at -5. Column 3 of the matrix is the box's centre.
            m.order.emplace_back((f.view * g.model[3]).z, m.transparent.size());
            m.transparent.push_back(g);
        } else {
            m.opaque.push_back(g);
            // Transparent boxes never reach this line, so they cast no shadow; water and boxes
            // flagged as not casting are left out too.
            if (f.shadows.enabled && !(g.flags & (kBoxWater | kBoxNoShadowCast))) m.casters.push_back(g);
        }
    }
    if (!m.transparent.empty()) {
        // A stable sort keeps boxes at equal depth in the frame's order, so they don't swap places
        // and flicker.
        std::stable_sort(m.order.begin(), m.order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<BoxInstance> sorted;
        sorted.reserve(m.transparent.size());
        for (const auto& [z, i] : m.order) sorted.push_back(m.transparent[i]);
        m.transparent.swap(sorted);
    }
    m.Upload(m.opaqueInstances, m.opaqueCapacity, m.opaque);
    m.Upload(m.transparentInstances, m.transparentCapacity, m.transparent);
    m.Upload(m.casterInstances, m.casterCapacity, m.casters);
    // Must come before the draws below, as UseDepth, UseLit and DrawGroundShadows bind the anchor
    // texture it prepares.
    m.store->UploadAnchors();
    const int opaqueCount = static_cast<int>(m.opaque.size());
    const int transparentCount = static_cast<int>(m.transparent.size());
    auto draws = [&](ResidentLayer layer) {
        if (!f.drawResident) return false;
        for (ResidentState s : {ResidentState::Resting, ResidentState::Moving, ResidentState::Unseen})
            if ((s == ResidentState::Resting || layer == ResidentLayer::Casters) && m.store->Draws(layer, s)) return true;
        return false;
    };
    const bool residentCasters = draws(ResidentLayer::Casters);
    const bool residentReceivers = draws(ResidentLayer::Receivers);
    const bool residentWater = draws(ResidentLayer::Water);
    const bool residentAny = residentCasters || residentReceivers || residentWater;
    const auto t1 = Clock::now();

    // DrawShadows and the depth pass set no depth or culling state of their own and rely on this;
    // the depth mask also has to be on for their clears to work.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);

    gl::ShadowCamera shadowCamera;
    const bool shadowsOn = m.DrawShadows(f, residentCasters, shadowCamera);
    // The camera's depth is drawn only for a frame whose passes read it.
    const bool depthTexture = f.depthTexture && m.PassesReadDepth(f);
    // Holds the opaque boxes and the resident meshes, but not the transparent boxes. It uses the
    // same view and projection as the lit draws, so the two line up.
    if (depthTexture) {
        m.EnsureDepthTexture({f.width, f.height});
        glBindFramebuffer(GL_FRAMEBUFFER, m.depthFbo);
        glViewport(0, 0, f.width, f.height);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (opaqueCount > 0) m.DrawBoxesDepth(m.opaqueVao, opaqueCount, f.projection * f.view, f);
        if (residentAny) {
            m.UseDepth(m.residentDepthProgram, m.residentDepth, f.projection * f.view, f);
            m.DrawResident({ResidentLayer::Casters, ResidentLayer::Receivers, ResidentLayer::Water},
                           {ResidentState::Resting, ResidentState::Moving, ResidentState::Unseen});
        }
    }
    const auto t2 = Clock::now();

    // The shadow or depth step may have left its own framebuffer bound and the viewport at another
    // size.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, f.width, f.height);
    glClearColor(f.clearColor.r, f.clearColor.g, f.clearColor.b, f.clearColor.a);
    // glClear obeys the depth and stencil masks, so both are opened first.
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    double passMs = 0.0;
    auto runStage = [&](PassStage stage) {
        const auto s = Clock::now();
        // Passes in the same stage run in the frame's own order. Their time is summed apart so
        // that it can be taken out of the scene's.
        for (const ShaderPass& p : f.passes)
            if (p.stage == stage) m.RunPass(p, &f);
        passMs += Ms(s, Clock::now());
    };
    runStage(PassStage::BeforeEverything);

    // RunPass turns off culling, the depth test and depth writes, so they are set again before the
    // scene.
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Casters first: the sea (a receiver) is mostly under the board, and drawn last it is mostly
    // turned away by the depth test before it is shaded.
    if (residentCasters || residentReceivers) {
        // Unseen casters aren't listed here: they appear only in the shadow map and the depth
        // texture.
        m.UseLit(m.solidProgram, m.solid, f, shadowCamera, shadowsOn);
        m.DrawResident({ResidentLayer::Casters, ResidentLayer::Receivers}, {ResidentState::Resting, ResidentState::Moving},
                       &m.stats.residentTriangles);
    }
    if (opaqueCount > 0) m.DrawBoxesLit(m.opaqueVao, opaqueCount, f, shadowCamera, shadowsOn);
    if (residentWater) {
        m.UseLit(m.waterProgram, m.water, f, shadowCamera, shadowsOn);
        m.DrawResident({ResidentLayer::Water}, {ResidentState::Resting}, &m.stats.residentTriangles);
    }
    // The counterpart of residentMovers in DrawShadows: a resident mover's shadow goes either into
    // the map or onto the ground, not both.
    if (f.shadows.enabled && !f.shadows.moversInMap && residentCasters &&
        m.store->Draws(ResidentLayer::Casters, ResidentState::Moving))
        m.DrawGroundShadows(f);

    // Runs before the transparent boxes, so that they blend over whatever a pass fills in behind
    // the scene.
    runStage(PassStage::AfterOpaque);

    if (transparentCount > 0) {
        glEnable(GL_CULL_FACE);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        // Blended boxes are still hidden by opaque ones, but without depth writes they don't cut
        // each other out where they overlap.
        glDepthMask(GL_FALSE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        m.DrawBoxesLit(m.transparentVao, transparentCount, f, shadowCamera, shadowsOn);
    }
    m.stats.boxInstances = opaqueCount + transparentCount;
    const auto t3 = Clock::now();

    m.DrawUi(f);
    glBindVertexArray(0);
    // DrawUi and RunPass turn depth writes off, and a later clear of depth would then do nothing.
    glDepthMask(GL_TRUE);
    const auto t4 = Clock::now();

    // These times cover the issuing of commands. Passes run between t2 and t3, so their share is
    // subtracted from the scene's.
    m.stats.uploadMs = Ms(t0, t1);
    m.stats.shadowMs = Ms(t1, t2);
    m.stats.passesMs = passMs;
    m.stats.sceneMs = Ms(t2, t3) - passMs;
    m.stats.uiMs = Ms(t3, t4);
    m.stats.totalMs = Ms(t0, t4);
    return m.stats;
}

// ---------------------------------------------------------------------------------------------
// Public surface

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}

// Makes GL calls, so the context must still be current when the renderer is destroyed.
GlRenderer::~GlRenderer() { impl_->Release(); }

// Returns null, after logging why, if there is no context, its version is below 3 or set-up fails.
std::unique_ptr<GlRenderer> GlRenderer::Create(const Options& options) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) {
        engine::Debug::LogError("renderer: no current GL context");
        return nullptr;
    }
    // An older context doesn't know GL_MAJOR_VERSION and leaves this at 0, which the test below
    // then turns away.
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    if (major < 3) {
        engine::Debug::LogError(std::string("renderer: OpenGL ES 3.0 needed, the context is ") + version);
        return nullptr;
    }
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    r->impl_->shaderDir = options.shaderDir.empty() ? engine::Assets::PathOf("shaders") : options.shaderDir;
    // On failure r goes out of scope, and its destructor frees whatever Init had made.
    if (!r->impl_->Init()) return nullptr;
    return r;
}

// Refers to the live stats, which the next Render resets and refills; copy them to keep them.
const RenderStats& GlRenderer::LastStats() const { return impl_->stats; }

int64_t GlRenderer::bytesUploadedTotal() const { return impl_->uploadedTotal; }

// Blocks until the GPU has finished the commands issued so far, which stalls the caller if used
// every frame.
void GlRenderer::WaitForGpu() { glFinish(); }

// Atlas textures are dropped with the old font, because the new one could use the same atlas ids
// for other pixels. Setting the same font again costs nothing.
void GlRenderer::SetFont(std::shared_ptr<const engine::Font> font) {
    if (font == impl_->font) return;
    for (auto& [id, t] : impl_->atlasTextures) glDeleteTextures(1, &t);
    impl_->atlasTextures.clear();
    impl_->font = std::move(font);
}

// Asks the shader library just as RunPass does, so the answer holds for a pass with the same name,
// index and keywords.
bool GlRenderer::ShaderAvailable(std::string_view name, int pass, const std::vector<std::string>& keywords) {
    return impl_->shaders->Get(name, pass, keywords) != nullptr;
}

// Makes an RGBA texture from tightly packed rows, or one with undefined contents if rgba is null,
// as CreateRenderTexture wants. Returns 0 for a size that isn't positive or exceeds the GL's
// limit.
TextureId GlRenderer::CreateTexture(int width, int height, const uint8_t* rgba, bool smooth) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        impl_->WarnOnce("texture of size " + std::to_string(width) + "x" + std::to_string(height) + " refused");
        return 0;
    }
    Texture t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.texture);
    glBindTexture(GL_TEXTURE_2D, t.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (rgba) impl_->Sent(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Ids count up and aren't given out again on release, so a stale id finds nothing rather than
    // someone else's texture.
    TextureId id = impl_->nextTexture++;
    impl_->textures.emplace(id, t);
    return id;
}

// Replaces the whole image, so rgba must hold width * height * 4 bytes for the size given at
// creation. Unknown ids and null data are ignored.
void GlRenderer::UpdateTexture(TextureId id, const uint8_t* rgba) {
    const Texture* t = impl_->FindTexture(id);
    if (!t || !rgba) return;
    glBindTexture(GL_TEXTURE_2D, t->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t->width, t->height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    impl_->Sent(static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4);
}

// Makes an empty texture, then attaches a framebuffer to it. If the GL refuses the pair, both are
// released and 0 comes back.
TextureId GlRenderer::CreateRenderTexture(int width, int height) {
    TextureId id = CreateTexture(width, height, nullptr, true);
    if (!id) return 0;
    Texture& t = impl_->textures[id];
    glGenFramebuffers(1, &t.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        impl_->WarnOnce("render texture framebuffer incomplete");
        ReleaseTexture(id);
        return 0;
    }
    // New storage has undefined contents, so it starts out transparent black.
    ClearRenderTexture(id, glm::vec4(0.0f));
    return id;
}

// Ignores textures without a framebuffer. It leaves the default framebuffer bound and the clear
// colour changed, which Render sets for itself.
void GlRenderer::ClearRenderTexture(TextureId id, glm::vec4 color) {
    const Texture* t = impl_->FindTexture(id);
    if (!t || !t->framebuffer) return;
    glBindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
    glClearColor(color.r, color.g, color.b, color.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Runs a pass outside Render. It must name a render texture as its target; without one RunPass
// warns and draws nothing.
void GlRenderer::ExecutePass(const ShaderPass& pass) {
    impl_->RunPass(pass, nullptr);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
}

// Unknown ids, 0 included, are ignored, so releasing twice does no harm.
void GlRenderer::ReleaseTexture(TextureId id) {
    auto it = impl_->textures.find(id);
    if (it == impl_->textures.end()) return;
    glDeleteTextures(1, &it->second.texture);
    if (it->second.framebuffer) glDeleteFramebuffers(1, &it->second.framebuffer);
    impl_->textures.erase(it);
}

// Anchors and resident meshes live in the ResidentStore; these calls pass straight through, and
// Render has the store upload its anchors before drawing.
AnchorId GlRenderer::CreateAnchor(const glm::mat4& matrix, const glm::vec4& tint) {
    return impl_->store->CreateAnchor(matrix, tint);
}
void GlRenderer::MoveAnchor(AnchorId id, const glm::mat4& matrix) { impl_->store->MoveAnchor(id, matrix); }
void GlRenderer::TintAnchor(AnchorId id, const glm::vec4& tint) { impl_->store->TintAnchor(id, tint); }
void GlRenderer::ReleaseAnchor(AnchorId id) { impl_->store->ReleaseAnchor(id); }
ResidentId GlRenderer::CreateResident(ResidentLayer layer, AnchorId anchor, const glm::mat4& bounds,
                                      const std::vector<ResidentVertex>& vertices, const std::vector<uint32_t>& indices,
                                      ResidentState state) {
    return impl_->store->Create(layer, anchor, bounds, vertices, indices, state);
}
void GlRenderer::SetResidentState(ResidentId id, ResidentState state) { impl_->store->SetState(id, state); }
void GlRenderer::ReleaseResident(ResidentId id) { impl_->store->Destroy(id); }
size_t GlRenderer::residentCount() const { return impl_->store->count(); }
size_t GlRenderer::anchorCount() const { return impl_->store->anchors(); }

// Gives (0, 0) for an unknown id, a size that no created texture can have.
glm::ivec2 GlRenderer::TextureSize(TextureId id) const {
    const Texture* t = impl_->FindTexture(id);
    return t ? glm::ivec2(t->width, t->height) : glm::ivec2(0);
}

}  // namespace platform

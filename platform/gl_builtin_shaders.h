#pragma once
// The renderer's own GLSL ES 3.0 programs: boxes (lit, shadowed), box depth (shadow map and depth
// texture) and the UI. Private to the renderer.

namespace platform::gl::builtin {

// Attribute locations shared by the box programs.
// 0 position, 1 normal (the unit cube); 2..5 model columns, 6 colour, 7 flags (per instance).
inline constexpr const char* kBoxCommon = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 i_model0;
layout(location = 3) in vec4 i_model1;
layout(location = 4) in vec4 i_model2;
layout(location = 5) in vec4 i_model3;
layout(location = 6) in vec4 i_color;
layout(location = 7) in uint i_flags;

const uint kWater = 1u;
uniform vec4 u_water;  // amplitude, phase (time * speed), wave number, unused

// Water boxes lift and drop their top face; the height follows the world position, so the tops
// of neighbouring boxes stay joined.
vec3 WorldPosition(mat4 model) {
    vec3 world = (model * vec4(a_position, 1.0)).xyz;
    if ((i_flags & kWater) != 0u && a_position.y > 0.0) {
        float k = u_water.z;
        float wave = 0.7 * sin(u_water.y + k * (0.8 * world.x + 0.6 * world.z)) +
                     0.3 * sin(1.37 * u_water.y + 1.7 * k * (0.86 * world.z - 0.5 * world.x));
        world.y += u_water.x * wave;
    }
    return world;
}
)";

// Resident meshes: vertices in an anchor's space; an anchor is four texels of a float texture (256
// anchors a row): the rows of its 3 x 4 matrix and the tint of its meshes. The same water as the
// boxes'.
inline constexpr const char* kResidentCommon = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in uint a_bits;
layout(location = 3) in vec4 a_color;
layout(location = 4) in uint a_anchor;

uniform highp sampler2D u_anchors;
uniform vec4 u_water;  // amplitude, phase (time * speed), wave number, unused
vec4 g_row0, g_row1, g_row2;

void FetchAnchor() {
    ivec2 at = ivec2(int(a_anchor % 256u) * 4, int(a_anchor / 256u));
    g_row0 = texelFetch(u_anchors, at, 0);
    g_row1 = texelFetch(u_anchors, at + ivec2(1, 0), 0);
    g_row2 = texelFetch(u_anchors, at + ivec2(2, 0), 0);
}

vec4 Tint() {
    return texelFetch(u_anchors, ivec2(int(a_anchor % 256u) * 4 + 3, int(a_anchor / 256u)), 0);
}

vec3 WorldPosition() {
    vec4 p = vec4(a_position, 1.0);
    vec3 world = vec3(dot(g_row0, p), dot(g_row1, p), dot(g_row2, p));
    if ((a_bits & 1u) != 0u) {
        float k = u_water.z;
        float wave = 0.7 * sin(u_water.y + k * (0.8 * world.x + 0.6 * world.z)) +
                     0.3 * sin(1.37 * u_water.y + 1.7 * k * (0.86 * world.z - 0.5 * world.x));
        world.y += u_water.x * wave;
    }
    return world;
}
)";

// The resident sea's vertices: the fragment works out the light from the slope.
inline constexpr const char* kWaterVertex = R"(
uniform mat4 u_viewProj;
uniform mat4 u_shadowViewProj;
uniform float u_normalOffset;
out vec3 v_world;
out vec3 v_normal;
out vec4 v_shadow;
flat out vec4 v_color;

void main() {
    FetchAnchor();
    vec3 world = WorldPosition();
    vec3 c0 = vec3(g_row0.x, g_row1.x, g_row2.x);
    vec3 c1 = vec3(g_row0.y, g_row1.y, g_row2.y);
    vec3 c2 = vec3(g_row0.z, g_row1.z, g_row2.z);
    vec3 n = cross(c1, c2) * a_normal.x + cross(c2, c0) * a_normal.y + cross(c0, c1) * a_normal.z;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    v_world = world;
    v_normal = n;
    v_shadow = u_shadowViewProj * vec4(world + n * u_normalOffset, 1.0);
    v_color = vec4(a_color.rgb * Tint().rgb, a_color.a);
    gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

inline constexpr const char* kResidentDepthVertex = R"(
uniform mat4 u_viewProj;
void main() {
    FetchAnchor();
    gl_Position = u_viewProj * vec4(WorldPosition(), 1.0);
}
)";

// Goes after kBoxCommon. The cofactor normal stays perpendicular under uneven scale: with scale
// (2, 1, 1), a normal (1, 1, 0) becomes (1, 2, 0) before it is normalised. A mirroring matrix
// would turn it inwards, which Render prevents by flipping a column before upload. A box flattened
// to nothing on one axis gives zero length on its other faces, hence the upward fallback. Water
// keeps the box normal here; the fragment stage replaces it.
inline constexpr const char* kBoxVertex = R"(
uniform mat4 u_viewProj;
uniform mat4 u_shadowViewProj;
uniform float u_normalOffset;  // world units the shadow lookup moves off the face
out vec3 v_world;
out vec3 v_normal;
out vec4 v_shadow;
flat out vec4 v_color;
flat out uint v_flags;

void main() {
    mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
    vec3 world = WorldPosition(model);
    // Face normals through the cofactors of the model matrix: right under any scale.
    vec3 c0 = i_model0.xyz, c1 = i_model1.xyz, c2 = i_model2.xyz;
    vec3 n = cross(c1, c2) * a_normal.x + cross(c2, c0) * a_normal.y + cross(c0, c1) * a_normal.z;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    v_world = world;
    v_normal = n;
    v_shadow = u_shadowViewProj * vec4(world + n * u_normalOffset, 1.0);
    v_color = i_color;
    v_flags = i_flags;
    gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

// Fragment programs start with this, then kShadowLookup, then their own body.
inline constexpr const char* kFragmentHead = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
uniform vec4 u_shadowParams;  // on (0/1), strength, unused, unused
uniform sampler2DShadow u_shadowMap;
out vec4 o_color;
)";

// The share of the direct light that reaches a point: one filtered comparison (the GL weighs the
// four nearest texels), a soft edge about a texel wide. Outside the map nothing is shadowed.
inline constexpr const char* kShadowLookup = R"(
float Visibility(vec4 shadowCoord) {
    vec3 p = shadowCoord.xyz / shadowCoord.w * 0.5 + 0.5;
    float s = texture(u_shadowMap, p);
    bool outside = p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0 || p.z >= 1.0;
    return outside ? 1.0 : s;
}

// What is left of the direct light once the shadow takes its share.
float DirectLight(vec4 shadowCoord) {
    return u_shadowParams.x > 0.5 ? 1.0 - u_shadowParams.y * (1.0 - Visibility(shadowCoord)) : 1.0;
}
)";

// Boxes sent each frame (see-through ones, the plain path).
inline constexpr const char* kBoxFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_shadow;
flat in vec4 v_color;
flat in uint v_flags;
uniform vec3 u_lightDir;    // unit, the way the light travels
uniform vec3 u_lightColor;
uniform vec3 u_ambient;

void main() {
    vec3 n = normalize(v_normal);
    if ((v_flags & 1u) != 0u) {
        // Moving water: light each triangle by its true slope so the waves catch the sun.
        vec3 slope = cross(dFdx(v_world), dFdy(v_world));
        if (dot(slope, slope) > 0.0) n = normalize(slope);
    }
    float facing = max(dot(n, -u_lightDir), 0.0);
    // Tops read a touch brighter than walls even in shade.
    vec3 ambient = u_ambient * (0.92 + 0.08 * n.y);
    o_color = vec4(v_color.rgb * (ambient + u_lightColor * facing * DirectLight(v_shadow)), v_color.a);
}
)";

// Resident solid faces: flat, so everything but the shadow is worked out once a vertex (a face's
// four vertices agree), and a pixel costs one shadow comparison and a multiply.
inline constexpr const char* kSolidVertex = R"(
uniform mat4 u_viewProj;
uniform mat4 u_shadowViewProj;
uniform float u_normalOffset;  // world units the shadow lookup moves off the face
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;
out vec4 v_shadow;
flat out vec3 v_color;
flat out vec3 v_ambient;
flat out vec3 v_direct;

void main() {
    FetchAnchor();
    vec3 world = WorldPosition();
    vec3 c0 = vec3(g_row0.x, g_row1.x, g_row2.x);
    vec3 c1 = vec3(g_row0.y, g_row1.y, g_row2.y);
    vec3 c2 = vec3(g_row0.z, g_row1.z, g_row2.z);
    vec3 n = cross(c1, c2) * a_normal.x + cross(c2, c0) * a_normal.y + cross(c0, c1) * a_normal.z;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    v_shadow = u_shadowViewProj * vec4(world + n * u_normalOffset, 1.0);
    v_color = a_color.rgb * Tint().rgb;
    // Tops read a touch brighter than walls even in shade.
    v_ambient = u_ambient * (0.92 + 0.08 * n.y);
    v_direct = u_lightColor * max(dot(n, -u_lightDir), 0.0);
    gl_Position = u_viewProj * vec4(world, 1.0);
}
)";

inline constexpr const char* kSolidFragment = R"(
in vec4 v_shadow;
flat in vec3 v_color;
flat in vec3 v_ambient;
flat in vec3 v_direct;

void main() {
    o_color = vec4(v_color * (v_ambient + v_direct * DirectLight(v_shadow)), 1.0);
}
)";

// The resident sea: lit by each triangle's true slope, so the waves catch the sun.
inline constexpr const char* kWaterFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec4 v_shadow;
flat in vec4 v_color;
uniform vec3 u_lightDir;
uniform vec3 u_lightColor;
uniform vec3 u_ambient;

void main() {
    vec3 n = normalize(v_normal);
    vec3 slope = cross(dFdx(v_world), dFdy(v_world));
    if (dot(slope, slope) > 0.0) n = normalize(slope);
    float facing = max(dot(n, -u_lightDir), 0.0);
    vec3 ambient = u_ambient * (0.92 + 0.08 * n.y);
    o_color = vec4(v_color.rgb * (ambient + u_lightColor * facing * DirectLight(v_shadow)), v_color.a);
}
)";

// Goes after kBoxCommon and shares its WorldPosition, so waves have the same shape in the depth
// copy as in the lit picture. u_viewProj is the light's matrix for the shadow map and the camera's
// for the depth texture.
inline constexpr const char* kDepthVertex = R"(
uniform mat4 u_viewProj;
void main() {
    mat4 model = mat4(i_model0, i_model1, i_model2, i_model3);
    gl_Position = u_viewProj * vec4(WorldPosition(model), 1.0);
}
)";

// An empty main is enough, because the rasteriser writes depth by itself and the framebuffers used
// with it have no colour attachment.
inline constexpr const char* kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// The shadow of what moves: its faces flattened onto the ground along the light and drawn there,
// multiplying what is already lit (a full shadow leaves u_shade of a lit top). What has sunk below
// the ground throws nothing on it.
inline constexpr const char* kGroundShadowVertex = R"(
uniform mat4 u_viewProj;
uniform vec3 u_lightDir;  // unit, the way the light travels
uniform float u_ground;
out float v_height;
void main() {
    FetchAnchor();
    vec3 world = WorldPosition();
    v_height = world.y - u_ground;
    vec3 onGround = world - u_lightDir * (v_height / u_lightDir.y);
    gl_Position = u_viewProj * vec4(onGround.x, u_ground, onGround.z, 1.0);
}
)";

inline constexpr const char* kGroundShadowFragment = R"(#version 300 es
precision highp float;
uniform vec3 u_shade;
in float v_height;
out vec4 o_color;
void main() {
    if (v_height < -0.02) discard;
    o_color = vec4(u_shade, 1.0);
}
)";

// UI: one vertex format for every widget. mode 0: rounded rectangle (signed distance, soft 1 px
// edge); 1: RGBA image times tint; 2: glyph coverage times colour.
inline constexpr const char* kUiVertex = R"(#version 300 es
layout(location = 0) in vec2 a_position;  // pixels
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_shape;     // local x, local y (from the centre), half width, half height
layout(location = 4) in vec2 a_params;    // radius, mode
uniform vec2 u_screen;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shape;
flat out vec2 v_params;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_shape = a_shape;
    v_params = a_params;
    gl_Position = vec4(a_position / u_screen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// highp: on phones mediump is 16-bit, too coarse for pixel distances across a 1920 px screen.
inline constexpr const char* kUiFragment = R"(#version 300 es
precision highp float;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shape;
flat in vec2 v_params;
uniform sampler2D u_texture;
out vec4 o_color;
void main() {
    if (v_params.y < 0.5) {
        float r = v_params.x;
        vec2 q = abs(v_shape.xy) - v_shape.zw + r;
        float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
        o_color = vec4(v_color.rgb, v_color.a * clamp(0.5 - d, 0.0, 1.0));
    } else if (v_params.y < 1.5) {
        o_color = texture(u_texture, v_uv) * v_color;
    } else {
        o_color = vec4(v_color.rgb, v_color.a * texture(u_texture, v_uv).r);
    }
}
)";

}  // namespace platform::gl::builtin

// Hidden/GradientBackground: the colour backdrop behind the board.
//   pass 0: paints the gradient from the inputs below;
//   pass 1: shows _MainTex (the gradient baked once into a screen-sized texture).
// The renderer adds "#version 300 es", VERTEX or FRAGMENT, PASS and one "#define KEYWORD 1" per
// keyword. Exactly one of HORIZONTAL_GRADIENT, VERTICAL_GRADIENT, RADIAL_FIT_GRADIENT,
// RADIAL_ASPECT_WIDTH_GRADIENT, RADIAL_ASPECT_HEIGHT_GRADIENT picks the shape (none: horizontal).
//
// Gradient position t runs 0..1 over the shape:
//   horizontal: left to right;  vertical: bottom to top;
//   radial fit: distance from _GradientOrigin in screen units (0..1 each way), so the circle is
//     stretched with the screen; 1 at the corners for a centred origin;
//   radial aspect width / height: a true circle, 1 at the left and right (top and bottom) edges
//     for a centred origin.
// _InvertDirection > 0.5 swaps the ends. Past the last key the last colour holds.

#ifdef VERTEX
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
out vec2 v_uv;
void main() {
    v_uv = a_uv;
    // The quad comes with the identity transform. Putting it on the far plane keeps it behind
    // every box when it is drawn after them with depth test LEQUAL.
    gl_Position = vec4(a_position.xy, 1.0, 1.0);
}
#endif

#ifdef FRAGMENT
precision highp float;
in vec2 v_uv;
out vec4 o_color;

#if PASS == 0
uniform vec4 _GradientColors[6];
uniform float _GradientTimes[6];
uniform float _GradientColorsSize;
uniform float _ScreenRatioWidthDividedByHeight;
uniform float _ScreenRatioHeightDividedByWidth;
uniform vec4 _GradientOrigin;
uniform float _InvertDirection;

float GradientPosition(vec2 uv) {
#if defined(VERTICAL_GRADIENT)
    return uv.y;
#elif defined(RADIAL_FIT_GRADIENT)
    return length(uv - _GradientOrigin.xy) * 1.41421356;
#elif defined(RADIAL_ASPECT_WIDTH_GRADIENT)
    vec2 d = uv - _GradientOrigin.xy;
    d.y *= _ScreenRatioHeightDividedByWidth;
    return length(d) * 2.0;
#elif defined(RADIAL_ASPECT_HEIGHT_GRADIENT)
    vec2 d = uv - _GradientOrigin.xy;
    d.x *= _ScreenRatioWidthDividedByHeight;
    return length(d) * 2.0;
#else
    return uv.x;
#endif
}

vec3 GradientColor(float t) {
    int n = clamp(int(_GradientColorsSize + 0.5), 1, 6);
    if (t <= _GradientTimes[0]) return _GradientColors[0].rgb;
    for (int i = 1; i < 6; ++i) {
        if (i >= n) break;
        float t0 = _GradientTimes[i - 1];
        float t1 = _GradientTimes[i];
        if (t <= t1) {
            float k = t1 > t0 ? (t - t0) / (t1 - t0) : 1.0;
            return mix(_GradientColors[i - 1].rgb, _GradientColors[i].rgb, k);
        }
    }
    return _GradientColors[n - 1].rgb;
}

void main() {
    float t = clamp(GradientPosition(v_uv), 0.0, 1.0);
    if (_InvertDirection > 0.5) t = 1.0 - t;
    // Half a step of noise hides the banding of a slow gradient over a tall screen.
    float noise = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
    o_color = vec4(GradientColor(t) + (noise - 0.5) / 255.0, 1.0);
}

#elif PASS == 1
uniform sampler2D _MainTex;
void main() {
    o_color = vec4(texture(_MainTex, v_uv).rgb, 1.0);
}

#else
#error GradientBackground has passes 0 and 1 only
#endif
#endif

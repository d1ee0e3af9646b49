// Direct3D-to-GL conventions.
#include "platform/d3d9/d3d9_conventions.h"

#include "platform/d3d9/d3d9_gl.h"
#include "platform/d3d9/d3d9_state.h"

// Translates Direct3D 9 viewport, colour, cull, compare, blend, fog and depth-bias settings into
// GL constants, numbers and GLSL text. The functions keep no state and make no GL calls: callers
// pass in Direct3D values and apply the results themselves. The GLSL builders return source to
// splice into shaders, and the numeric helpers compute values such as the clip fixup that this
// source reads.
void D3DPretransformedToNdc(const D3DVIEWPORT9& viewport, float scale[3], float offset[3])
{
    // A zero extent counts as 1 so that the divisions below stay finite.
    const float width = viewport.Width ? float(viewport.Width) : 1.0f;
    const float height = viewport.Height ? float(viewport.Height) : 1.0f;
    scale[0] = 2.0f / width;
    // The 0.5 moves an integer coordinate to GL's pixel centre. With X = 0 and Width = 640, x = 0
    // gives -1 + 1/640, the middle of the first column.
    offset[0] = (0.5f - float(viewport.X)) * scale[0] - 1.0f;
    scale[1] = 2.0f / height;
    offset[1] = (0.5f - float(viewport.Y)) * scale[1] - 1.0f;
    // glDepthRange maps ndc z to MinZ..MaxZ; pre-transformed z is the depth itself.
    const float range = viewport.MaxZ - viewport.MinZ;
    // For MinZ 0.5 and MaxZ 1 the scale is 4 and the offset -3, so z = 0.75 gives ndc 0, which
    // glDepthRange turns back into 0.75.
    if (range > 0.0f) {
        scale[2] = 2.0f / range;
        offset[2] = -2.0f * viewport.MinZ / range - 1.0f;
    } else {
        // When MinZ equals MaxZ, the depth range sends every ndc z to that one depth, so 0 serves
        // and the division by zero is avoided.
        scale[2] = 0.0f;
        offset[2] = 0.0f;
    }
}

void D3DClipSpaceFixup(const D3DVIEWPORT9& viewport, float fix[2])
{
    // A pixel spans 2 / Width in ndc, so 1 / Width is half a pixel.
    fix[0] = viewport.Width ? 1.0f / float(viewport.Width) : 0.0f;
    fix[1] = viewport.Height ? 1.0f / float(viewport.Height) : 0.0f;
}

// The fixup is multiplied by clip.w so that it is still half a pixel after the perspective divide.
// It is added after y is negated, so it moves towards larger window y.
const char* const kD3DClipFixupGlsl =
    "gl_Position = vec4(clip.x + clip.w * u_clip_fixup.x, -clip.y + clip.w * u_clip_fixup.y,\n"
    "                   2.0 * clip.z - clip.w, clip.w);\n";

// For example, 0x80FF0000 gives r = 1, g = 0, b = 0 and a = 128/255, about 0.502.
void D3DColorToFloats(D3DCOLOR color, float out[4])
{
    out[0] = float((color >> 16) & 0xFF) / 255.0f;
    out[1] = float((color >> 8) & 0xFF) / 255.0f;
    out[2] = float(color & 0xFF) / 255.0f;
    out[3] = float((color >> 24) & 0xFF) / 255.0f;
}

// Any mode other than CW and CCW returns false and leaves *gl_face unwritten, so read it only
// after true.
bool D3DCullToGL(DWORD cull_mode, unsigned* gl_face)
{
    if (cull_mode == D3DCULL_CW) {
        *gl_face = GL_FRONT;
        return true;
    }
    if (cull_mode == D3DCULL_CCW) {
        *gl_face = GL_BACK;
        return true;
    }
    return false;
}

unsigned D3DCompareToGL(DWORD func)
{
    // Indexed by the D3DCMPFUNC value, which runs from 1 to 8, so the order matters. Slot 0 only
    // fills the gap and, like values above 8, gives GL_ALWAYS.
    static const unsigned kFuncs[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return func < 9 ? kFuncs[func] : GL_ALWAYS;
}

namespace {

unsigned BlendToGL(DWORD blend, bool target_has_alpha)
{
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    // The BOTH factors arrive here only as a destination, since D3DBlendPairToGL handles them
    // itself as a source.
    case D3DBLEND_SRCALPHA: case D3DBLEND_BOTHSRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: case D3DBLEND_BOTHINVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return target_has_alpha ? GL_DST_ALPHA : GL_ONE;
    case D3DBLEND_INVDESTALPHA: return target_has_alpha ? GL_ONE_MINUS_DST_ALPHA : GL_ZERO;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    // min(As, 1 - Ad) is 0 when the destination alpha reads as 1.
    case D3DBLEND_SRCALPHASAT: return target_has_alpha ? GL_SRC_ALPHA_SATURATE : GL_ZERO;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
    }
}

}  // namespace

void D3DBlendPairToGL(DWORD src, DWORD dest, bool target_has_alpha, unsigned* gl_src, unsigned* gl_dest)
{
    // The source factor decides both sides and dest is ignored: BOTHINVSRCALPHA with dest ONE
    // still gives 1 - As and As.
    if (src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA) {
        const bool inverse = src == D3DBLEND_BOTHINVSRCALPHA;
        *gl_src = inverse ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
        *gl_dest = inverse ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
        return;
    }
    *gl_src = BlendToGL(src, target_has_alpha);
    *gl_dest = BlendToGL(dest, target_has_alpha);
}

unsigned D3DBlendOpToGL(DWORD op)
{
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
    }
}

bool D3DFogUsesW(const D3DMATRIX& projection)
{
    // Only the weight of z in the output w is tested: it is nonzero in a usual perspective matrix
    // and 0 in an orthographic one.
    return projection.m[2][3] != 0.0f;
}

// Modes 1, 2 and 3 are EXP, EXP2 and LINEAR; any other leaves the factor at 1. Linear fog from 10
// to 20 gives 0.5 at d = 15, and the clamp turns 1.5 at d = 5 into 1. The function body names
// `params`, so that must be declared earlier in the shader.
std::string D3DFogFunctionGlsl(const std::string& params)
{
    return "float d3d_fog(float d, int mode) {\n"
           "  vec4 p = " + params + ";\n"
           "  float f = 1.0;\n"
           "  if (mode == 3) f = p.y == p.x ? 0.0 : (p.y - d) / (p.y - p.x);\n"
           "  else if (mode == 1) f = exp(-d * p.z);\n"
           "  else if (mode == 2) f = exp(-(d * p.z) * (d * p.z));\n"
           "  return clamp(f, 0.0, 1.0);\n"
           "}\n";
}

// Both outputs are written even when the result is false.
bool D3DDepthBias(const DWORD* render_states, float bias[2])
{
    bias[0] = D3DStateFloat(render_states[D3DRS_SLOPESCALEDEPTHBIAS]);
    bias[1] = D3DStateFloat(render_states[D3DRS_DEPTHBIAS]);
    return bias[0] != 0.0f || bias[1] != 0.0f;
}

// With slope scale 2, constant 0.0001 and depth gradients 0.001 and -0.003, the depth grows by 2 *
// 0.003 + 0.0001 = 0.0061. Derivatives are undefined inside non-uniform control flow, so the
// statement belongs ahead of any branch or discard.
std::string D3DDepthBiasGlsl(const std::string& params)
{
    // The slope is the larger screen-space depth gradient, as Direct3D takes it.
    return "  gl_FragDepth = gl_FragCoord.z + " + params + ".x * max(abs(dFdx(gl_FragCoord.z)), "
           "abs(dFdy(gl_FragCoord.z))) + " + params + ".y;\n";
}

// CPostEffects: the frame's post effects and their full-screen passes.
#include "rbackend/postfx/post_effects.h"

#include "foundation/perf/perf_monitor.h"
#include "rbackend/debug/debug_views.h"
#include "rbackend/hlsl/hlsl_shader.h"
#include "rbackend/tech/tech_slots.h"
#include "rbackend/tech/tech_tree.h"
#include "render/rend_device.h"
#include "render/targets/render_target_texture.h"
#include "render/vertex/fvf_vertex.h"

#include <algorithm>
#include <cstring>

namespace {

// The quad's vertex: a position and one texture-coordinate pair.
constexpr uint32_t kQuadFormat = FVF_XYZ | FVF_UV0;
// The members must stay in the order of kQuadFormat, position before texture coordinates, because
// DrawQuad passes the array to the device as raw vertex memory.
struct t_quad_vertex {
    float x, y, z, u, v;
};
// The two triangles of the quad, corners top-left, top-right, bottom-right, bottom-left.
constexpr uint16_t kQuadIndices[6] = {0, 1, 3, 3, 1, 2};

constexpr int kMaxBloomIterations = 999;
// Engine sampler values: linear filtering and the clamp address mode.
constexpr RSValue kLinearFilter = 1;
constexpr RSValue kClampAddress = 2;
constexpr float kBrightPass[3] = {0.085f, 0.18f, 0.8f};
constexpr float kBloomGlow = 2.0f;

// The clip-space corners of the viewport, shifted by (dx, dy).
void ClipCorners(float dx, float dy, float corners[4][2])
{
    // The corner order is shared with kQuadIndices and with the u and v arrays in DrawQuad;
    // changing one means changing all three.
    const float signs[4][2] = {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = signs[i][0] + dx;
        corners[i][1] = signs[i][1] + dy;
    }
}

} // namespace

// Reads a request as seven 32-bit words and returns word 1 to 6 as a float; an index outside that
// range gives 0.
float BlurRequestValue(const t_blur_request& request, int index)
{
    if (index < 1 || index > 6)
        return 0.0f;
    uint32_t words[7];
    // Keeps the word view honest: a member added to the request stops the build instead of
    // shifting the values.
    static_assert(sizeof(words) == sizeof(t_blur_request));
    std::memcpy(words, &request, sizeof(words));
    float value = 0.0f;
    // Copying the bits avoids reading an integer through a float pointer, which the language does
    // not allow.
    std::memcpy(&value, &words[index], sizeof(value));
    return value;
}

// At least one round runs whatever the setting: 0 or -5 gives 1, and 5000 gives 999.
int BloomBlurIterations(int configured)
{
    return std::clamp(configured, 1, kMaxBloomIterations);
}

// Collects pointers that the renderer still owns, the settings' address among them. Despite its
// name, the FX_RT_DEPTH target serves here as one of Bloom's two scratch images.
t_postfx_inputs PostEffectInputs(CHLSL_Renderer& renderer)
{
    t_postfx_inputs inputs;
    inputs.device = renderer.GetDevice();
    inputs.effect = renderer.GetEffect(REFFECT_IMG_PROCESS);
    inputs.tree = renderer.GetTechTree();
    inputs.slots = renderer.GetTechSlots();
    inputs.screen = renderer.GetScreenTarget();
    inputs.target_a = renderer.GetFxTarget(CHLSL_Renderer::FX_RT_DEPTH);
    inputs.target_b = renderer.GetFxTarget(CHLSL_Renderer::FX_RT_PLAIN);
    inputs.kind = renderer.GetDeviceKind();
    inputs.settings = &renderer.Settings();
    return inputs;
}

// The settings pointer is dereferenced at once, so it must not be null.
CPostEffects::CPostEffects(const t_postfx_inputs& inputs)
    : m_in(inputs), m_device(inputs.device), m_settings(*inputs.settings)
{
}

// Runs the effects as a chain: each stage copies the back buffer into the screen target and then
// draws from that copy onto the back buffer, so it works on the result of the stages before it.
// Devices other than the DirectX 9 kind are left untouched.
void CPostEffects::ApplyPostEffects(const std::vector<t_blur_request>* requests)
{
    if (!m_settings.enable_postfx || m_in.kind.kind != DEVICE_DX9)
        return;
    CV_PERF_MONITOR("CPostEffects_ApplyPostEffects", "Render");
    // The passes draw flat over what is there: no depth, no culling, no blending of their own.
    m_device->PushRenderState(RENDERSTATE_ZENABLE, 0);
    m_device->PushRenderState(RENDERSTATE_ZWRITEENABLE, 0);
    m_device->PushRenderState(RENDERSTATE_CULLMODE, CULL_NONE);
    m_device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 0);
    if (m_settings.enable_bloom && m_in.screen) {
        CopyFrameBuffer();
        Bloom();
    }
    if (m_in.screen && requests && !requests->empty()) {
        // One copy serves the whole list, so each request samples the frame as it was before the
        // first of them, not the previous request's result.
        CopyFrameBuffer();
        for (const t_blur_request& request : *requests) {
            // The number passed is the word's position within the request; what a word means
            // depends on the request's kind.
            const auto f = [&request](int index) { return BlurRequestValue(request, index); };
            switch (request.kind) {
            case BLUR_POISSON:
                PoissonBlur(f(2));
                break;
            case BLUR_RADIAL:
                RadialBlur(f(2), f(3), 0.5f, 0.5f);
                break;
            case BLUR_EXPLOSION_RADIAL:
                ExplosionRadialBlur(f(3), f(2), f(4), f(5), f(1));
                break;
            default:
                break;
            }
        }
    }
    // Unlike its neighbours this stage does not test the screen target here; CopyFrameBuffer and
    // PoissonBlur each do nothing without it.
    if (m_settings.enable_blur) {
        CopyFrameBuffer();
        PoissonBlur(m_settings.blur_width);
    }
    if (m_in.screen && m_settings.enable_rblur) {
        CopyFrameBuffer();
        RadialBlur(m_settings.rblur_width, m_settings.rblur_bias, m_settings.rblur_cx, m_settings.rblur_cy);
    }
    if (m_in.screen && m_settings.enable_expl_rblur) {
        CopyFrameBuffer();
        ExplosionRadialBlur(m_settings.rblur_width, m_settings.rblur_bias, m_settings.rblur_cx, m_settings.rblur_cy,
                            1.0f);
    }
    // Popped in the reverse of the order they were pushed; the early return above comes before the
    // pushes, so the stacks stay balanced.
    m_device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    m_device->PopRenderState(RENDERSTATE_CULLMODE);
    m_device->PopRenderState(RENDERSTATE_ZWRITEENABLE);
    m_device->PopRenderState(RENDERSTATE_ZENABLE);
}

// Draws over the current viewport without changing it. The texture coordinates run from the centre
// of the first texel to the centre of the last: for a width of 1280 from 0.00039 to 0.99961.
int CPostEffects::DrawFullScreenPass(IDirect3DBaseTexture9* texture, int width, int height, int32_t key)
{
    float corners[4][2];
    ClipCorners(0.0f, 0.0f, corners);
    const float uv_min[2] = {0.5f / float(width), 0.5f / float(height)};
    const float uv_max[2] = {1.0f - uv_min[0], 1.0f - uv_min[1]};
    return DrawQuad(corners, texture, uv_min, uv_max, key);
}

// Draws into the rectangle from (x0, y0) up to, but not including, (x1, y1). The viewport stays
// set to it afterwards, so a caller that needs the old one must save and restore it, as Bloom
// does.
int CPostEffects::DrawQuadPass(int x0, int y0, int x1, int y1, IDirect3DBaseTexture9* texture, const float uv_min[2],
                               const float uv_max[2], int32_t key)
{
    t_viewport viewport;
    // Reading the current viewport first keeps whatever fields are not overwritten below.
    m_device->GetViewport(&viewport);
    viewport.x = float(x0);
    viewport.y = float(y0);
    viewport.width = float(x1 - x0);
    viewport.height = float(y1 - y0);
    m_device->SetViewport(viewport);
    // Half a pixel is 1/width of the clip range 2.
    float corners[4][2];
    // Direct3D 9 has pixel centres at whole coordinates, so the quad moves half a pixel left and
    // up to line texels up with pixels. At a width of 640 a pixel is 2/640 of the clip range, and
    // the shift is -1/640.
    ClipCorners(-1.0f / viewport.width, 1.0f / viewport.height, corners);
    return DrawQuad(corners, texture, uv_min, uv_max, key);
}

// The common end of the quad passes. A negative key, a missing tree or an entry without an effect
// returns 0 before any device state is touched.
int CPostEffects::DrawQuad(const float corners[4][2], IDirect3DBaseTexture9* texture, const float uv_min[2],
                           const float uv_max[2], int32_t key)
{
    const t_tech_entry* entry = key >= 0 && m_in.tree ? m_in.tree->Find(uint32_t(key)) : nullptr;
    if (!entry || !entry->effect)
        return 0;
    // Together the arrays give the coordinates per corner, clockwise from the top left; v grows
    // downwards while clip-space y grows upwards.
    const float u[4] = {uv_min[0], uv_max[0], uv_max[0], uv_min[0]};
    const float v[4] = {uv_min[1], uv_min[1], uv_max[1], uv_max[1]};
    t_quad_vertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {corners[i][0], corners[i][1], 0.0f, u[i], v[i]};
    CDX9_HLSL_Shader* effect = entry->effect;
    m_device->SelectVertexFormat(kQuadFormat);
    int passes = 0;
    effect->BeginTechnique(entry->technique, &passes);
    effect->BeginEffectPass(0);
    // Clamping stops filter taps beyond the edge from wrapping round to the opposite side of the
    // image.
    m_device->PushSamplerState(0, SAMPLER_ADDRESS, kClampAddress);
    m_device->SetTexture(0, texture);
    effect->CommitChanges();
    // The vertices and indices are read from memory during the call, so the local array is enough
    // and no buffer is needed.
    m_device->DrawIndexedPrimitiveUP(PRIMITIVE_TRIANGLELIST, CRendDevice::GetD3DVertexFormat(kQuadFormat), vertices, 4,
                                     kQuadIndices, 6, 0);
    m_device->PopSamplerState(0, SAMPLER_ADDRESS);
    effect->EndEffectPass();
    effect->End();
    return 1;
}

int CPostEffects::RadialBlur(float width, float bias, float cx, float cy)
{
    // Below pixel shader 2.0 the key is -1, and RadialBlurPass then sets its parameters but draws
    // nothing.
    const int32_t key = PixelShaderAtLeast(2, 0) ? Key(T_RADIAL_BLUR_PS2) : -1;
    return RadialBlurPass(width, bias, cx, cy, 1.0f, key);
}

// Picks the highest variant the device can run. The 3.0 one needs both shader stages at 3.0, so
// pixel shader 3.0 with vertex shader 2.0 falls back to the PS2 technique.
int CPostEffects::ExplosionRadialBlur(float width, float bias, float cx, float cy, float strength)
{
    int32_t key = -1;
    if (PixelShaderAtLeast(3, 0) && VertexShaderAtLeast(3, 0))
        key = Key(T_EXPLOSION_RADIAL_BLUR_PS3);
    else if (PixelShaderAtLeast(2, 0))
        key = Key(T_EXPLOSION_RADIAL_BLUR_PS2);
    else if (PixelShaderAtLeast(1, 1))
        key = Key(T_EXPLOSION_RADIAL_BLUR_PS_1_1);
    return RadialBlurPass(width, bias, cx, cy, strength, key);
}

// The common body of both radial blurs. The result 1 means that the screen target and the effect
// exist; it does not show whether a quad was drawn.
int CPostEffects::RadialBlurPass(float width, float bias, float cx, float cy, float strength, int32_t key)
{
    if (!m_in.screen || !m_in.effect)
        return 0;
    // The order is the layout of the radial_blur parameter: start and scale come from the
    // settings, the rest from the caller.
    const float params[7] = {m_settings.rblur_start, width, bias, m_settings.rblur_scale, cx, cy, strength};
    SetParam("radial_blur", params, 7);
    SetPixelSize(m_in.screen->GetWidth(), m_in.screen->GetHeight());
    PushLinearFiltering();
    if (key >= 0)
        DrawScreenPass(key);
    PopLinearFiltering();
    NoShaders();
    return 1;
}

int CPostEffects::PoissonBlur(float width)
{
    if (!m_in.screen || !m_in.effect)
        return 0;
    SetParam("poisson_blur", &width, 1);
    SetPixelSize(m_in.screen->GetWidth(), m_in.screen->GetHeight());
    PushLinearFiltering();
    // Stays -1 below pixel shader 2.0, where the blur is skipped but the call still returns 1.
    int32_t key = -1;
    if (PixelShaderAtLeast(3, 0))
        key = Key(T_POISSON_BLUR_PS3);
    else if (PixelShaderAtLeast(2, 0))
        key = Key(T_POISSON_BLUR_PS2);
    if (key >= 0)
        DrawScreenPass(key);
    PopLinearFiltering();
    NoShaders();
    return 1;
}

// Samples the screen copy, so CopyFrameBuffer must have run since the last drawing that should be
// visible in it. The callers check that the target exists.
int CPostEffects::DrawScreenPass(int32_t key)
{
    CRenderTargetTexture* screen = m_in.screen;
    return DrawFullScreenPass(GetRenderTargetTexture(m_device, screen), screen->GetWidth(), screen->GetHeight(), key);
}

// Extracts the bright parts of the screen copy, shrinks them to a quarter of each side, blurs them
// and adds them to the frame. A and B take turns as source and destination, because a target
// cannot be sampled while it is drawn to. It returns 0 before changing any state when a target or
// the effect is missing or pixel shaders are below 2.0.
int CPostEffects::Bloom()
{
    CRenderTargetTexture* a = m_in.target_a;
    CRenderTargetTexture* b = m_in.target_b;
    if (!m_in.screen || !a || !b || !m_in.effect || !PixelShaderAtLeast(2, 0))
        return 0;
    IDirect3DBaseTexture9* const source = GetRenderTargetTexture(m_device, m_in.screen);
    IDirect3DBaseTexture9* const texture_a = GetRenderTargetTexture(m_device, a);
    IDirect3DBaseTexture9* const texture_b = GetRenderTargetTexture(m_device, b);
    // B's size also sets the rectangles drawn in A and the coordinates read from it, so the two
    // targets must be the same size.
    const int w = b->GetWidth();
    const int h = b->GetHeight();
    const float fw = float(w);
    const float fh = float(h);
    // 1. The viewport, filtering and the additive factors.
    t_viewport saved;
    m_device->GetViewport(&saved);
    PushLinearFiltering();
    // These factors have no effect yet: ApplyPostEffects has blending switched off, so the passes
    // into A and B overwrite. Step 6 turns blending on.
    m_device->PushRenderState(RENDERSTATE_SRCBLEND, BLEND_ONE);
    m_device->PushRenderState(RENDERSTATE_DESTBLEND, BLEND_ONE);
    const bool ps3 = PixelShaderAtLeast(3, 0);
    // 2. The bright pass: the whole of S into the whole of B.
    SetParam("bright_pass", kBrightPass, 3);
    const float whole_min[2] = {0.0f, 0.0f};
    const float whole_max[2] = {1.0f, 1.0f};
    b->Begin(m_device, 1, 0);
    DrawQuadPass(0, 0, w, h, source, whole_min, whole_max, Key(T_BRIGHT_PASS_FILTER));
    // B must be ended before the next pass reads it as a texture.
    b->End(m_device, 1, 0);
    // 3. B into the top-left half of A.
    SetPixelSize(w, h);
    const float inset_min[2] = {0.5f / fw, 0.5f / fh};
    const float inset_max[2] = {1.0f - inset_min[0], 1.0f - inset_min[1]};
    a->Begin(m_device, 1, 0);
    DrawQuadPass(0, 0, w / 2, h / 2, texture_b, inset_min, inset_max, Key(T_DOWNSAMPLE_4));
    a->End(m_device, 1, 0);
    // 4. That half of A into the top-left quarter of B.
    SetPixelSize(w, h);
    // The centre of the last texel of the filled half: at w = 1024 it is 511.5 / 1024 = 0.4995.
    // Going further would let linear filtering mix in texels outside the image just written.
    const float half_max[2] = {(float(w / 2) - 0.5f) / fw, (float(h / 2) - 0.5f) / fh};
    b->Begin(m_device, 1, 0);
    DrawQuadPass(0, 0, w / 4, h / 4, texture_a, inset_min, half_max, Key(T_DOWNSAMPLE_4));
    b->End(m_device, 1, 0);
    // 5. The Gaussian blurs of the quarter, B to A horizontally and back vertically.
    const float quarter_max[2] = {(float(w / 4) - 0.5f) / fw, (float(h / 4) - 0.5f) / fh};
    // Each corner is stored as u, v, v, u, the minimum in the first four floats and the maximum in
    // the last four. At w = 1024 the largest u is 255.5 / 1024 = 0.2495.
    const float clamp[8] = {inset_min[0], inset_min[1], inset_min[1], inset_min[0],
                            quarter_max[0], quarter_max[1], quarter_max[1], quarter_max[0]};
    SetParam("uv_clamp", clamp, 8);
    const int32_t blur_h = Key(ps3 ? T_GAUSSIAN_BLUR_H_PS3 : T_GAUSSIAN_BLUR_H_PS2);
    const int32_t blur_v = Key(ps3 ? T_GAUSSIAN_BLUR_V_PS3 : T_GAUSSIAN_BLUR_V_PS2);
    const int iterations = BloomBlurIterations(m_settings.bloom_blur_iters);
    // Every round starts from B and ends in B, so step 6 finds the blurred image there whatever
    // the count.
    for (int i = 0; i < iterations; ++i) {
        a->Begin(m_device, 1, 0);
        DrawQuadPass(0, 0, w / 4, h / 4, texture_b, inset_min, quarter_max, blur_h);
        a->End(m_device, 1, 0);
        b->Begin(m_device, 1, 0);
        DrawQuadPass(0, 0, w / 4, h / 4, texture_a, inset_min, quarter_max, blur_v);
        b->End(m_device, 1, 0);
    }
    // 6. The glow added over the frame buffer.
    SetParam("bloom_params", &kBloomGlow, 1);
    // With both factors at one, the pass adds its output to the frame instead of replacing it. It
    // covers the saved viewport, since the passes above have left a quarter-size one set.
    m_device->PushRenderState(RENDERSTATE_ALPHABLENDENABLE, 1);
    DrawQuadPass(int(saved.x), int(saved.y), int(saved.x + saved.width), int(saved.y + saved.height), texture_b,
                 inset_min, quarter_max, Key(T_ADD_BLOOM_GLOW));
    // 7.
    m_device->PopRenderState(RENDERSTATE_ALPHABLENDENABLE);
    m_device->PopRenderState(RENDERSTATE_DESTBLEND);
    m_device->PopRenderState(RENDERSTATE_SRCBLEND);
    PopLinearFiltering();
    // Later stages draw over the current viewport, so the one found on entry has to come back.
    m_device->SetViewport(saved);
    NoShaders();
    return 1;
}

// Without slots the key is -1, which DrawQuad and the blur passes take as nothing to draw.
int32_t CPostEffects::Key(int slot) const
{
    return m_in.slots ? m_in.slots->GetSlotKey(TST_POST, slot) : -1;
}

// The minor number counts only when the majors are equal: 3.0 satisfies a request for 2.1, while
// 2.0 does not.
bool CPostEffects::PixelShaderAtLeast(int major, int minor) const
{
    return m_in.kind.ps_major > major || (m_in.kind.ps_major == major && m_in.kind.ps_minor >= minor);
}

bool CPostEffects::VertexShaderAtLeast(int major, int minor) const
{
    return m_in.kind.vs_major > major || (m_in.kind.vs_major == major && m_in.kind.vs_minor >= minor);
}

// The effect must exist; the callers test it first. A name the effect does not know is skipped
// silently. The size passed on is in bytes, so seven floats make 28.
void CPostEffects::SetParam(const char* name, const float* values, int count)
{
    if (FxHandle handle = m_in.effect->GetParamHandle(name, nullptr))
        m_in.effect->SetValue(handle, values, uint32_t(count) * sizeof(float));
}

// Gives the shaders the step between neighbouring texels: 1024 x 768 yields about 0.00098 and
// 0.0013. Both sizes must be above zero.
void CPostEffects::SetPixelSize(int width, int height)
{
    const float size[2] = {1.0f / float(width), 1.0f / float(height)};
    SetParam("pixel_size", size, 2);
}

// The effects read this copy because the back buffer is what they draw to.
void CPostEffects::CopyFrameBuffer()
{
    if (m_in.screen)
        m_device->CopyBackBuffer(nullptr, m_in.screen->GetSurface(), nullptr);
}

void CPostEffects::PushLinearFiltering()
{
    m_device->PushSamplerState(0, SAMPLER_MINFILTER, kLinearFilter);
    m_device->PushSamplerState(0, SAMPLER_MAGFILTER, kLinearFilter);
}

void CPostEffects::PopLinearFiltering()
{
    // The reverse of the push order; calls must pair with PushLinearFiltering on each path, which
    // is why the blurs pop even when they drew nothing.
    m_device->PopSamplerState(0, SAMPLER_MAGFILTER);
    m_device->PopSamplerState(0, SAMPLER_MINFILTER);
}

// Unbinds both shaders, so that draws after the effect do not run with its last ones.
void CPostEffects::NoShaders()
{
    m_device->SetVertexShader(0);
    m_device->SetPixelShader(nullptr);
}

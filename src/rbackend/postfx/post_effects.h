// CPostEffects: the renderer's screen-space effects at the end of a frame
// (bloom, the blur requests of the frame, the configured Poisson blur, the
// radial blur and the explosion radial blur). Each effect copies the frame
// buffer into the screen post-effect target through the device's copy and
// draws a filtered version of it back with a technique of the img_process
// effect, chosen by the key of its post-effect slot; bloom works between the
// two fixed-size targets (A with depth, B plain) at a quarter of their size.
// A technique missing from the tree skips only its own pass.
//
// Life: made on the stack for one frame from what the renderer owns
// (PostEffectInputs); it keeps nothing between frames. Every state it pushes
// is popped before it returns. Main thread only.
#pragma once

#include "rbackend/renderer/hlsl_renderer.h"
#include "scene/render_view.h"

#include <cstdint>
#include <vector>

class CDX9_HLSL_Shader;
class CRendDevice;
class CRenderTargetTexture;
class CRTechTree;
class CTechSlots;
class IDirect3DBaseTexture9;

// Blur request types of the frame's list; other types are ignored.
enum EBlurRequestType : int32_t { BLUR_POISSON = 0, BLUR_RADIAL = 1, BLUR_EXPLOSION_RADIAL = 5 };

// Value f1 .. f6 of a blur request (the six 32-bit words after the type, read as floats); 0.0
// outside 1-6.
float BlurRequestValue(const t_blur_request& request, int index);
// bloom_blur_iters limited to 1-999 (values below 1 give 1).
int BloomBlurIterations(int configured);

// What the post effects read of the renderer.
struct t_postfx_inputs {
    CRendDevice* device = nullptr;
    CDX9_HLSL_Shader* effect = nullptr;     // the img_process effect, or null
    const CRTechTree* tree = nullptr;
    const CTechSlots* slots = nullptr;
    CRenderTargetTexture* screen = nullptr; // S, sized after the back buffer, or null
    CRenderTargetTexture* target_a = nullptr; // fixed size, with a 16-bit depth surface
    CRenderTargetTexture* target_b = nullptr; // fixed size, plain
    t_device_kind kind;
    const CHLSL_Renderer::t_settings* settings = nullptr;
};

// The renderer's device, img_process effect, technique tables, targets, device kind and settings.
t_postfx_inputs PostEffectInputs(CHLSL_Renderer& renderer);

class CPostEffects {
public:
    // Device and settings must not be null; the settings must outlive the object.
    explicit CPostEffects(const t_postfx_inputs& inputs);

    // Nothing unless enable_postfx is set and the device is DX9; then bloom (enable_bloom), the
    // requests in order after one copy (null or empty: none), the Poisson blur (enable_blur), the
    // radial blur (enable_rblur) and the explosion radial blur (enable_expl_rblur), each after a
    // copy of the frame buffer into S; effects that need S are skipped without it.
    void ApplyPostEffects(const std::vector<t_blur_request>* requests);

    // One quad over the current viewport, clip corners (-1, 1) .. (1, -1), showing the texture
    // of width x height texels inset by half a texel, with the technique of the key (its pass 0,
    // address mode clamp on stage 0) → 1; 0 when the key is not in the tree (nothing drawn).
    int DrawFullScreenPass(IDirect3DBaseTexture9* texture, int width, int height, int32_t key);
    // The same over the pixel rectangle (x0, y0) .. (x1, y1) of the current render target, which
    // becomes the viewport, placed half a pixel up and left so that texels meet pixel centres,
    // with the texture coordinates uv_min .. uv_max → 1; 0 when the key is not in the tree.
    int DrawQuadPass(int x0, int y0, int x1, int y1, IDirect3DBaseTexture9* texture, const float uv_min[2],
                     const float uv_max[2], int32_t key);

    // S drawn back radially blurred towards (cx, cy), with PS 2.0 or better → 1; 0 without S or
    // the effect.
    int RadialBlur(float width, float bias, float cx, float cy);
    // The explosion's radial blur of the given strength, by the shader versions (PS and VS 3.0,
    // PS 2.0, PS 1.1, else no pass) → 1; 0 without S or the effect.
    int ExplosionRadialBlur(float width, float bias, float cx, float cy, float strength);
    // S drawn back through a Poisson disc of the width, with PS 2.0 or better → 1; 0 without S or
    // the effect.
    int PoissonBlur(float width);
    // Bright pass of S into B, two downsamples to a quarter of B, BloomBlurIterations Gaussian
    // blurs between A and B, then the glow added over the saved viewport → 1; 0 without S, A, B,
    // the effect or PS 2.0.
    int Bloom();

private:
    // The tree key of the post-effect slot, -1 when its technique is missing.
    int32_t Key(int slot) const;
    bool PixelShaderAtLeast(int major, int minor) const;
    bool VertexShaderAtLeast(int major, int minor) const;
    void SetParam(const char* name, const float* values, int count);
    void SetPixelSize(int width, int height);
    // Copies the frame buffer into S; nothing without S.
    void CopyFrameBuffer();
    void PushLinearFiltering();
    void PopLinearFiltering();
    void NoShaders();
    // Begins the key's technique and pass 0, draws the quad of the four corners and ends them.
    int DrawQuad(const float corners[4][2], IDirect3DBaseTexture9* texture, const float uv_min[2],
                 const float uv_max[2], int32_t key);
    // S drawn full-screen with the key's technique.
    int DrawScreenPass(int32_t key);
    // The shared part of RadialBlur and ExplosionRadialBlur.
    int RadialBlurPass(float width, float bias, float cx, float cy, float strength, int32_t key);

    const t_postfx_inputs m_in;
    CRendDevice* m_device;
    const CHLSL_Renderer::t_settings& m_settings;
};

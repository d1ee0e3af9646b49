// The draw loop the indirect-light and material passes share: sorted render
// elements in runs of one light-map technique (an empty slot draws with
// T_LMAP_INVALID, a technique the tree lacks skips its run), each pass of the
// technique over the run's elements whose material is not translucent, with
// the material states, buffers, vertex declaration and World set only when
// they change. What differs per pass (textures, two-sided lighting) is the
// caller's per-element step. Main thread only.
#pragma once

#include "render/render_types.h"

#include <cstdint>
#include <functional>
#include <vector>

class CHLSL_Renderer;
class CRendDevice;
class CShader;
class IDirect3DBaseTexture9;
struct CRElement;
struct t_material_state_cache;

// The textures one pass bound per stage: a stage is set again only for another texture.
class CElementTextures {
public:
    static constexpr int kStages = 8;
    explicit CElementTextures(CRendDevice* device) : m_device(device) {}
    // Binds the texture on the stage when it is not null and differs from the last → whether it did.
    bool Bind(int stage, IDirect3DBaseTexture9* texture);

private:
    CRendDevice* m_device;
    IDirect3DBaseTexture9* m_bound[kStages] = {};
};

// The caller's step before an element is drawn (the effect of the run given) → whether it changed
// a parameter that needs a commit.
using ElementStep = std::function<bool(const CRElement& element, CShader* effect)>;

// Draws the elements in runs of equal technique on the light-map table; the material states go
// through the cache (unless dbg_ignore_mat_rs) → the elements drawn.
int DrawElementRuns(CHLSL_Renderer& renderer, const std::vector<CRElement*>& order, t_material_state_cache* states,
                    const ElementStep& step);

// The device texture of an engine texture handle (0: none).
IDirect3DBaseTexture9* DeviceTexture(CRendDevice* device, TexHandle handle);
// The shader of the element's material, or null.
CShader* ElementShader(const CRElement& element);

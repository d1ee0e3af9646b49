// PSysRenderCtx: what every emitter drawn in one particle pass shares: the
// device and its particle vertex stream, the pass's matrices and time, and the
// blend factors and texture last set, so that an emitter changes render
// states and the texture only when they differ from the previous emitter's.
// The particle renderer of the back end fills it once per pass (tests fill it
// themselves) and keeps it across the pass's RenderEmitter calls.
#pragma once

#include "foundation/math/matrix44.h"
#include "render/render_types.h"

#include <cstdint>

class CParticleStream;
class CRendDevice;

struct PSysRenderCtx {
    CRendDevice* device = nullptr;
    CParticleStream* batch = nullptr;  // the device's particle stream
    Matrix44 view;                     // world to camera
    Matrix44 camera;                   // camera to world; its third column is the viewing axis
    float time = 0.0f;
    int32_t src_blend = 4;  // last value of render state 4 (source blend)
    int32_t dst_blend = 5;  // last value of render state 5 (destination blend)
    TexHandle texture = 0;  // last bound to stage 0; 0 none
    int32_t src_blend_changes = 0;
    int32_t dst_blend_changes = 0;
    int32_t texture_changes = 0;
};

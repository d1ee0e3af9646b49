// The GL raster state a draw needs (viewport, scissor, depth, stencil,
// culling, blending, colour masks, clip planes), worked out from the state
// model and set group by group: a draw sets only the groups that differ from
// what the previous draw left in GL.
#pragma once

#include "platform/d3d9/d3d9_state.h"

// GL values in groups that are set together; a disabled group keeps only
// its `enable` flag (the rest stays zero).
struct t_gl_raster_state {
    struct t_view {
        int x, y, width, height;
        float min_z, max_z;
        bool operator==(const t_view&) const = default;
    } view;
    struct t_scissor {
        bool enable;
        int x, y, width, height;
        bool operator==(const t_scissor&) const = default;
    } scissor;
    struct t_depth {
        bool enable, write;
        unsigned func;
        bool operator==(const t_depth&) const = default;
    } depth;
    struct t_stencil {
        bool enable;
        int ref;
        unsigned mask, write_mask;
        unsigned func[2], fail[2], zfail[2], pass[2];  // GL front, back
        bool operator==(const t_stencil&) const = default;
    } stencil;
    struct t_faces {
        bool cull;
        unsigned cull_face, polygon_mode;
        bool operator==(const t_faces&) const = default;
    } faces;
    struct t_blend {
        bool enable;
        unsigned src, dest, src_alpha, dest_alpha, op, op_alpha;
        float color[4];
        bool operator==(const t_blend&) const = default;
    } blend;
    DWORD color_masks[kD3DRenderTargetCount];
    DWORD clip_planes;  // GL_CLIP_DISTANCE bits
};

// The raster state of a draw whose program writes the clip distances of
// `clip_planes` (a mask of user clip planes). Depth bias is not raster
// state here: the programs apply it (D3DDepthBiasGlsl).
t_gl_raster_state D3DRasterState(const CD3DStateModel& state, DWORD clip_planes);
// The blending group of D3DRasterState alone.
void D3DBlendState(const CD3DStateModel& state, t_gl_raster_state::t_blend* blend);

// Keeps what GL holds and sets the groups a draw changes.
class CD3DRasterCache {
public:
    void Apply(const t_gl_raster_state& wanted);
    // Apply for a draw that changes only the blending group (the cache is Valid).
    void ApplyBlend(const t_gl_raster_state::t_blend& wanted);
    // GL state was changed behind the cache: the next Apply sets every group.
    void Forget() { m_valid = false; }
    // False after Forget, until the next Apply.
    bool Valid() const { return m_valid; }

private:
    // Sets the blending group where it differs from what GL holds (all of it when `all`).
    void SetBlend(const t_gl_raster_state::t_blend& wanted, bool all);

    t_gl_raster_state m_applied = {};
    // The factors GL holds, set while blending was last on (enable: known at all).
    t_gl_raster_state::t_blend m_blend_factors = {};
    bool m_valid = false;
};

// The geometry of the sun's cascades, free of any device: the light-space box
// of the shadow range, the fitting of each cascade to a slice of the camera
// frustum (snapped outward to a grid of 1/W in light space), the sun caster
// volume, which cascades a box belongs to, which cascades the receivers need,
// and the texels of the projector texture. CSBRender::CSM_UpdateFrame strings
// them together; tests call them one by one.
//
// Light space: Z is the normalised light direction; X and Y are perpendicular
// to it and depend on the direction only. light_u and light_v of t_csm_params
// map a world point to u, v in 0..1 over the box of the whole range.
#pragma once

#include "foundation/math/vec3.h"
#include "rbackend/shadow/csm_params.h"

#include <cstdint>
#include <vector>

// The light's axes in double precision: z along the light, x and y perpendicular.
struct t_csm_light_axes {
    double x[3] = {}, y[3] = {}, z[3] = {};
};
t_csm_light_axes CSMLightAxes(const float light_dir[3]);

// The light-space box of eight frustum corners: origin, extent_u, extent_v, light_u, light_v
// and light_z of params.
void CSMFitLightSpace(const Vec3 corners[8], const float light_dir[3], t_csm_params* params);

// Fits cascade i to the corners of its frustum slice with the grid W (after CSMFitLightSpace):
// cascade_rect (clamped to 0..1, snapped outward), cascade_vp (left-handed off-centre
// orthographic to depth 0..1 times the light view) and cascade_planes (outward -X, +X, -Y, +Y,
// through the slice's farthest corner along each normal).
void CSMFitCascade(const Vec3 corners[8], int cascade, int grid, t_csm_params* params);

// The caster volume: the planes through the edges of the outline of the corners seen along
// the light, each containing the light direction (outward normals) → false for a degenerate
// outline (fewer than three outline points), with no planes.
bool CSMBuildCasterVolume(const Vec3 corners[8], const float light_dir[3], t_csm_params* params);

// Whether the box is entirely outside one of the planes (outward normals: a point p is outside
// when n·p + d > 0).
bool CSMBoxOutside(const float (*planes)[4], int count, const Vec3& min, const Vec3& max);

// The cascades of mask that a box goes into, in order 0..5: entirely outside a side plane →
// next cascade; entirely inside all four → this one and stop; else this one and go on.
uint32_t CSMClassifyBox(const t_csm_params& params, uint32_t mask, const Vec3& min, const Vec3& max);

// 63 without the bits of the cascades whose side planes have the whole receiver box on their
// outer side for at least one plane; 63 for an empty box.
uint32_t CSMReceiverMask(const t_csm_params& params);

// One texel the projector texture gets this frame.
struct t_csm_projector_texel {
    int32_t x = 0, y = 0;
    float value[4] = {};
};
// The texels of the projector texture (W = width, H = height) for the cascades: rows 0 and 1
// name the cascade of a light-space column (coarse first, fine overwriting; columns from
// floor(W·min) up to but not including ceil(W·max), both clamped to W − 1, so column W − 1 is
// never written), row 2 maps light space into the cascade's tile of the atlas inset by margin
// texels (tile rectangles in normalised atlas coordinates). Row 3 is not written. Appended in
// writing order to out (cleared first).
void CSMProjectorTexels(const t_csm_params& params, const float tile_rects[][4], int cascades, float margin,
                        int atlas_width, int atlas_height, int width, int height,
                        std::vector<t_csm_projector_texel>* out);

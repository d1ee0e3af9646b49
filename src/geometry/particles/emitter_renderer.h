// CEmitterRenderer: turns one emitter's particles into camera-facing quads in
// the device's particle stream: plain billboards, rotating billboards
// (EmitterDef flag 0x10) or streaks stretched along the motion (0x40, through
// BuildRibbonQuad), far particles first. It owns the scratch lists the
// per-emitter sort reuses (room for 1024 particles at first, grown when
// needed). One renderer serves every particle system (GetEmitterRenderer);
// main thread only.
#pragma once

#include "render/render_types.h"
#include "scene/particle_pool.h"

#include <cstdint>
#include <vector>

struct EmitterDef;
struct PSysRenderCtx;

class CEmitterRenderer {
public:
    CEmitterRenderer();

    // Begins the batch, sets the blend factors and binds the texture where they differ from the
    // context's (counting the changes there), draws the particles of the list far to near
    // (particles past their life, with a position that is not finite or, as streaks, that did not
    // move are skipped), adds two triangles and six vertices per particle of the list to the
    // device's statistics and draws the batch → 1.
    int Render(const EmitterDef& def, TexHandle texture, const ParticleList& list, PSysRenderCtx* ctx);

private:
    // A particle to draw as the walk of the list finds it: what every kind of quad needs, read once
    // in list order so that drawing far to near touches only this compact record.
    struct t_draw_item {
        const Particle* particle;
        Vec3 position;
        float t, size;
        uint32_t colour;
        float cell_offset_u, cell_offset_v, cell_scale_u, cell_scale_v;
    };
    struct t_sort_item {
        int64_t key;     // squared distance to the camera, rounded
        uint32_t index;  // in m_items
    };
    // Orders m_scratch far to near, equal keys in list order; low and high are the smallest and
    // the largest complement of its keys.
    void SortFarToNear(uint64_t low, uint64_t high);

    std::vector<t_draw_item> m_items;
    std::vector<t_sort_item> m_scratch;
    std::vector<t_sort_item> m_sorted;  // the other buffer of the sort's passes
    std::vector<uint32_t> m_counts;     // the sort's digit counts, then starts, pass after pass
};

// The renderer every particle system draws through.
CEmitterRenderer& GetEmitterRenderer();

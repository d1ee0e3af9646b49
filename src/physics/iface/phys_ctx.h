// The physics simulation context of a scene as other subsystems query it: a ray trace and an
// overlap query by primitive whose result is walked with a cursor. Header-only: subsystems built
// before the physics library include it and the physics library implements it.
#pragma once

#include "physics/iface/phys_obj.h"

#include <cstdint>

// A ray trace: from start to end; on a hit *out_fraction takes the hit as a fraction of the ray.
struct t_phys_ray_query {
    Vec3 start;
    Vec3 end;
    uint32_t flags = 1;
    float* out_fraction = nullptr;
};

// An overlap query with a primitive (the camera fitting passes an oriented box with flags
// 0x203); *out_result takes the result index, -1 when nothing overlaps.
struct t_phys_prim_query {
    const t_cd_primitive* primitive = nullptr;
    uint32_t flags = 0x203;
    int32_t* out_result = nullptr;
};

// Where a walk over a query result stands: the result, its body and the body's primitive.
struct t_phys_query_cursor {
    int32_t result = -1;
    int32_t body = -1;
    int32_t prim = -1;
};

class CPhysSimCtx {
public:
    virtual ~CPhysSimCtx() = default;
    // Nonzero on a hit, the fraction then written.
    virtual int TraceRay(const t_phys_ray_query& query) = 0;
    // Nonzero on success.
    virtual int QueryPrimitive(const t_phys_prim_query& query) = 0;
    // Frees a result index that QueryPrimitive handed out.
    virtual void ReleaseQuery(int32_t result) = 0;
    // The first and next overlapping body of the result, null past the last.
    virtual CPhysObjRigid* FirstQueryResult(int32_t result, t_phys_query_cursor* cursor) = 0;
    virtual CPhysObjRigid* NextQueryResult(t_phys_query_cursor* cursor) = 0;
    // The first and next overlapping primitive of the cursor's body, in the shape's own frame;
    // null past the last.
    virtual const t_cd_primitive* FirstResultPrim(t_phys_query_cursor* cursor) = 0;
    virtual const t_cd_primitive* NextResultPrim(t_phys_query_cursor* cursor) = 0;
    // The client game's step (until the simulation plug-in fills these in: scale 1, no motion).
    // The time scale the context steps with, and one step of the simulation by the seconds.
    virtual float GetTimeScale() { return 1.0f; }
    virtual void SetTimeScale(float /*scale*/) {}
    virtual void Step(float /*seconds*/) {}
};

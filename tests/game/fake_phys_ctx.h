// A physics simulation context over a list of bodies for the camera tests and benchmarks: the box
// query answers every listed body with all its primitives (-1 when the list is empty), and the
// ray trace hits horizontal ceilings given as heights.
#pragma once

#include "physics/iface/phys_ctx.h"

#include <cmath>
#include <vector>

class CFakeRigid : public CPhysObjRigid {
public:
    uint32_t mask = 0;
    Matrix44 world;
    Vec3 box_min{-5.0f, -5.0f, -5.0f};
    Vec3 box_max{5.0f, 5.0f, 5.0f};
    std::vector<t_cd_primitive> prims;

    CFakeRigid() { world.SetIdentity(); }
    uint32_t GetCategoryMask() override { return mask; }
    const Matrix44& GetWorldTM() override { return world; }
    void GetLocalAABB(Vec3* minimum, Vec3* maximum) override
    {
        *minimum = box_min;
        *maximum = box_max;
    }
};

class CFakePhysCtx : public CPhysSimCtx {
public:
    std::vector<CFakeRigid> bodies;
    std::vector<float> ceilings;   // world heights hit by vertical rays
    int queries = 0;
    int released = 0;
    int prim_walks = 0;
    int query_fails = 0;

    int TraceRay(const t_phys_ray_query& query) override
    {
        float best = 2.0f;
        for (float height : ceilings) {
            const float dy = query.end.y - query.start.y;
            if (dy == 0.0f)
                continue;
            const float f = (height - query.start.y) / dy;
            if (f >= 0.0f && f <= 1.0f && f < best)
                best = f;
        }
        if (best > 1.0f)
            return 0;
        *query.out_fraction = best;
        return 1;
    }
    int QueryPrimitive(const t_phys_prim_query& query) override
    {
        ++queries;
        if (query_fails)
            return 0;
        *query.out_result = bodies.empty() ? -1 : 7;
        return 1;
    }
    void ReleaseQuery(int32_t) override { ++released; }
    CPhysObjRigid* FirstQueryResult(int32_t result, t_phys_query_cursor* cursor) override
    {
        cursor->result = result;
        cursor->body = -1;
        return NextQueryResult(cursor);
    }
    CPhysObjRigid* NextQueryResult(t_phys_query_cursor* cursor) override
    {
        if (++cursor->body >= static_cast<int32_t>(bodies.size()))
            return nullptr;
        cursor->prim = -1;
        return &bodies[cursor->body];
    }
    const t_cd_primitive* FirstResultPrim(t_phys_query_cursor* cursor) override
    {
        ++prim_walks;
        cursor->prim = -1;
        return NextResultPrim(cursor);
    }
    const t_cd_primitive* NextResultPrim(t_phys_query_cursor* cursor) override
    {
        auto& prims = bodies[cursor->body].prims;
        if (++cursor->prim >= static_cast<int32_t>(prims.size()))
            return nullptr;
        return &prims[cursor->prim];
    }
};

// Primitive records in a shape's own frame.
inline t_cd_primitive FakeBox(float hx, float hy, float hz)
{
    t_cd_primitive p;
    p.kind = CDS_BOX;
    p.v[0] = hx;
    p.v[1] = hy;
    p.v[2] = hz;
    return p;
}

inline t_cd_primitive FakeShape(uint32_t kind, std::vector<float> values)
{
    t_cd_primitive p;
    p.kind = kind;
    for (size_t i = 0; i < values.size() && i < 19; ++i)
        p.v[i] = values[i];
    return p;
}

// A body at the position carrying the one primitive.
inline CFakeRigid FakeBody(const Vec3& at, const t_cd_primitive& prim)
{
    CFakeRigid body;
    body.world.SetTranslation(at);
    body.prims.push_back(prim);
    return body;
}

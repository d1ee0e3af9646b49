// The context's explosion push and its ragdoll creation.
#include "quorv/sim/quorv_sim_ctx.h"

#include "foundation/rtti/rtti.h"
#include "geometry/model/anim_model.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/model/quorv_model_interface.h"
#include "quorv/ragdoll/quorv_ragdoll.h"

namespace {

// The centroid of three corners.
Vec3 Centroid(const Vec3& a, const Vec3& b, const Vec3& c)
{
    return Vec3Scale(Vec3Add(Vec3Add(a, b), c), 0.3333333f);
}

// The world point an explosion pushes a primitive at (its record in the body's frame, m the body's
// world matrix) → 1; 0 for kinds without a point of their own.
int ExplosionPoint(const t_cd_primitive& prim, const Matrix44& m, Vec3* out)
{
    const float* v = prim.v;
    // Only the low byte of kind picks the case. The CDS kinds are placed by the body's matrix, so
    // they take their point from its origin and axes rather than from a centre in the record.
    switch (prim.kind & 0xffu) {
    case CDP_CAPSULE:
    // The midpoint of the two end points: ends at (0,0,0) and (0,4,0) give the point that (0,2,0)
    // maps to.
    case CDP_CYLINDER:
        *out = Vec3Scale(Vec3Add(m.TransformPoint(Vec3(v[0], v[1], v[2])), m.TransformPoint(Vec3(v[3], v[4], v[5]))),
                         0.5f);
        return 1;
    case CDP_SPHERE:
    case CDP_AABOX:
        *out = m.TransformPoint(Vec3(v[0], v[1], v[2]));
        return 1;
    case CDP_OBOX:
    // The record is read as three rows of four floats, so the centre is the last float of each
    // row.
    case CDP_ELLIPSOID:
        *out = m.TransformPoint(Vec3(v[3], v[7], v[11]));
        return 1;
    case PRIM_TRIANGLE:
        *out = Centroid(m.TransformPoint(Vec3(v[0], v[1], v[2])), m.TransformPoint(Vec3(v[3], v[4], v[5])),
                        m.TransformPoint(Vec3(v[6], v[7], v[8])));
        return 1;
    case CDS_CYLINDER:
    // Half of v[0] along the body's Z axis from its origin: with v[0] = 4 the point lies two axis
    // lengths out.
    case CDS_CAPSULE:
        *out = Vec3Add(m.GetTranslation(), Vec3Scale(m.GetAxisZ(), 0.5f * v[0]));
        return 1;
    case CDS_BOX:
    case CDS_AABOX:
    case CDS_SPHERE:
    case CDS_ELLIPSOID:
        *out = m.GetTranslation();
        return 1;
    // The corners are stored as x, z pairs in the plane y = 0 of the body's frame.
    case CDS_TRIANGLE:
        *out = Centroid(m.TransformPoint(Vec3(v[0], 0.0f, v[1])), m.TransformPoint(Vec3(v[2], 0.0f, v[3])),
                        m.TransformPoint(Vec3(v[4], 0.0f, v[5])));
        return 1;
    default:
        return 0;
    }
}

}  // namespace

int CQuorvSimCtx::RadialQuery(const Vec3* centre, float radius, float strength, int, int skip_soft)
{
    t_cd_primitive sphere;
    sphere.kind = CDP_SPHERE;
    sphere.v[0] = centre->x;
    sphere.v[1] = centre->y;
    sphere.v[2] = centre->z;
    sphere.v[3] = radius;
    int32_t handle = -1;
    t_phys_prim_query query;
    query.primitive = &sphere;
    // QUERY_OVERLAP makes the query run the primitive tests whose results the inner loop walks.
    // QUERY_USE_MASK is not set, so the mask of 0 rejects nothing.
    query.flags = QUERY_OVERLAP | QUERY_GROUP2;
    query.out_result = &handle;
    query.mask = 0;
    if (!QueryPrimitive(query))
        return 1;
    // The sight line ends 0.1 above the centre, so a floor exactly at the centre's height does not
    // cut it off at its end.
    const Vec3 sight_end = Vec3Add(*centre, Vec3(0.0f, 0.1f, 0.0f));
    t_phys_query_cursor cursor;
    for (CPhysObjRigid* object = FirstQueryResult(handle, &cursor); object; object = NextQueryResult(&cursor)) {
        auto* body = static_cast<CQuorvRBody*>(object);
        float factor = 1.0f;
        // Soft bodies are either left out altogether or pushed with the strength scaled by
        // kExplosionSoftFactor.
        if (body->categoryFlags & QBC_SOFT) {
            if (skip_soft)
                continue;
            factor = kExplosionSoftFactor;
        }
        const Matrix44 m = body->worldTM;
        // Each touched primitive is pushed by itself, so a body with three of them in reach can
        // take three impulses at three points. The record lives in the context's m_resultPrim and
        // is overwritten by the next call.
        for (const t_cd_primitive* prim = FirstResultPrim(&cursor); prim; prim = NextResultPrim(&cursor)) {
            Vec3 point;
            if (!ExplosionPoint(*prim, m, &point))
                continue;
            Vec3 direction;
            float push = 0.0f;
            if (!ExplosionPush(point, *centre, radius, strength, &direction, &push))
                continue;
            float fraction = 1.0001f;
            t_phys_ray_query sight;
            sight.start = point;
            sight.end = sight_end;
            sight.flags = 0x49;  // the static grid, any hit, group 1 only
            sight.group_mask = 1;
            sight.out_fraction = &fraction;
            // Anything static between the primitive and the centre shields that primitive only;
            // the body's others are still tried.
            if (TraceRay(sight))
                continue;
            body->ApplyImpulse(&point, &direction, push * factor, -1.0f, 0);
        }
    }
    // The result list stays in the collision cache until it is released, so the loop above must
    // not return early.
    ReleaseQuery(handle);
    return 1;
}

CPhysObjBase* CQuorvSimCtx::CreateRagdoll(CSceneObject* object)
{
    if (!object || !IsKindOfClass(object->GetRTTI(), "CAnimModel"))
        return nullptr;
    auto* model = static_cast<CAnimModel*>(object);
    auto* ragdoll = static_cast<CQuorvInterface_Ragdoll*>(CreatePhysObj(PHT_RAGDOLL, 0));
    // A ragdoll that cannot be built from the model is destroyed here, and the caller gets null.
    if (ragdoll->InitFromModel(model->GetLocalTM(), model))
        return ragdoll;
    DestroyPhysObj(ragdoll);
    return nullptr;
}

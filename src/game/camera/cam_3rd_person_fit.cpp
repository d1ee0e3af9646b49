/*
 * Finds how far a camera can back away from an anchor, and how far a point can rise, before
 * physics bodies get in the way. One box query gathers the bodies near the whole sweep; bisection
 * then tests view cones of different lengths against that one result, each primitive being moved
 * to world space for the overlap test. The result handle stays open until the bisection ends. A
 * null context counts as empty space.
 */
#include "game/camera/cam_3rd_person_fit.h"

#include "game/camera/cam_3rd_person_gjk.h"
#include "physics/iface/phys_ctx.h"

#include <cmath>

namespace {

constexpr int kBisectionSteps = 14;
constexpr uint32_t kBroadPhaseFlags = 0x203;

// The broad-phase box around the whole sweep: axes p2, p1, d, centred halfway along it.
t_cd_primitive SweepBox(const Vec3& anchor, const Vec3& d, float length, float half_width)
{
    Vec3 p1;
    // Dropping the smaller of d.x and d.y keeps the divisor above zero for a unit d: (0, 0, 1)
    // takes this branch and gives p1 = (-1, 0, 0).
    if (std::fabs(d.y) <= std::fabs(d.x))
        p1 = Vec3Scale(Vec3(-d.z, 0.0f, d.x), 1.0f / Sqrtf(d.x * d.x + d.z * d.z));
    else
        p1 = Vec3Scale(Vec3(0.0f, d.z, -d.y), 1.0f / Sqrtf(d.y * d.y + d.z * d.z));
    const Vec3 p2 = Vec3Cross(d, p1);
    const Vec3 centre = Vec3Add(anchor, Vec3Scale(d, length * 0.5f));
    const Vec3 columns[4] = {p2, p1, d, centre};
    t_cd_primitive box;
    box.kind = CDP_OBOX;
    for (int col = 0; col < 4; ++col) {
        box.v[col] = columns[col].x;
        box.v[4 + col] = columns[col].y;
        box.v[8 + col] = columns[col].z;
    }
    box.v[12] = box.v[13] = half_width * Sqrtf(2.0f) + 0.1f;
    box.v[14] = length * 0.5f + 0.1f;
    return box;
}

// Bodies the camera sees through: flagged ones and those with every box extent below 2.
bool IgnoredBody(CPhysObjRigid* body)
{
    if (body->GetCategoryMask() & (PHC_NO_CAMERA_A | PHC_NO_CAMERA_B))
        return true;
    Vec3 lo, hi;
    body->GetLocalAABB(&lo, &hi);
    // The extents are in the body's own frame, so turning it changes nothing. A 1 x 1 x 3 body
    // still blocks.
    return hi.x - lo.x < 2.0f && hi.y - lo.y < 2.0f && hi.z - lo.z < 2.0f;
}

bool ConeBlocked(CPhysSimCtx* ctx, int32_t result, const t_view_cone& cone)
{
    t_phys_query_cursor cursor;
    for (CPhysObjRigid* body = ctx->FirstQueryResult(result, &cursor); body; body = ctx->NextQueryResult(&cursor)) {
        if (IgnoredBody(body))
            continue;
        const Matrix44& world = body->GetWorldTM();
        for (const t_cd_primitive* prim = ctx->FirstResultPrim(&cursor); prim; prim = ctx->NextResultPrim(&cursor)) {
            if (CamConeOverlapsPrimitive(cone, CamPrimitiveToWorld(*prim, world)))
                return true;
        }
    }
    return false;
}

}   // namespace

float FitCameraDistance(CPhysSimCtx* ctx, const Vec3& anchor, const Vec3& pivot, const Vec3& d, float a, float b,
                        float c, float* out_fraction)
{
    *out_fraction = 1.0f;
    if (!ctx)
        return a;
    const float h = Vec3Length(Vec3Sub(anchor, pivot));
    const float length = a + c + h;
    // The h in the half width leaves room for the cone's start to slide from the anchor to the
    // pivot.
    const t_cd_primitive box = SweepBox(anchor, d, length, h + length * b);
    int32_t result = -1;
    t_phys_prim_query query;
    query.primitive = &box;
    query.flags = kBroadPhaseFlags;
    query.out_result = &result;
    if (!ctx->QueryPrimitive(query) || result == -1)
        return a;

    // These lengths include the near radius c. With a = 4 and c = 0.2, a blocked 4.2 leads to 2.2
    // (t = 0.5); if that is free, 3.2 (t = 0.75) comes next.
    float lo = c, hi = a + c, dist = a + c;
    for (int step = 0; step < kBisectionSteps; ++step) {
        const float t = (dist - c) / a;
        t_view_cone cone;
        cone.start = Vec3Add(Vec3Scale(pivot, 1.0f - t), Vec3Scale(anchor, t));
        cone.end = Vec3Add(cone.start, Vec3Scale(d, dist));
        cone.start_radius = c + dist * b;
        cone.end_radius = c;
        if (ConeBlocked(ctx, result, cone)) {
            hi = dist;
            dist = lo + (dist - lo) * 0.5f;
        } else {
            // The first cone has the full length, so when it is free there is nothing longer to
            // search for.
            if (step == 0)
                break;
            lo = dist;
            dist = dist + (hi - dist) * 0.5f;
        }
    }
    // The early break comes here too, so a handle that entered the loop is released once.
    ctx->ReleaseQuery(result);
    *out_fraction = (dist - c) / a;
    return dist - c;
}

void RaiseWithClearance(CPhysSimCtx* ctx, Vec3* point, const Vec3& direction, float a, float b)
{
    float fraction = 1.0f;
    float move = a;
    if (ctx) {
        t_phys_ray_query ray;
        ray.start = *point;
        ray.end = Vec3Add(*point, Vec3Scale(direction, a + b));
        ray.flags = 1;
        ray.out_fraction = &fraction;
        if (ctx->TraceRay(ray)) {
            const float hit = fraction * (a + b);
            // With a = 1 and b = 0.3 the ray is 1.3 long: a hit at fraction 0.5 is 0.65 away and
            // allows a move of 0.35. A hit nearer than b leaves the point where it is.
            move = hit > b ? hit - b : 0.0f;
        }
    }
    Vec3AddTo(*point, Vec3Scale(direction, move));
}

// The final hit's normal direction.
#include "quorv/trace/quorv_hit_normal.h"

#include "collide/prim_types.h"
#include "quorv/body/quorv_rbody.h"

#include <bit>
#include <cmath>

namespace {

// Word 0 of a record is its code, so float i lies in word 1 + i.
float NormalFloat(const int32_t* record, int i) { return std::bit_cast<float>(record[1 + i]); }

Vec3 NormalPoint(const int32_t* record, int i)
{
    return Vec3(NormalFloat(record, i), NormalFloat(record, i + 1), NormalFloat(record, i + 2));
}

// From the axis p0-p1 to the hit point h: a capsule's ends are spheres, a cylinder's caps give
// the full axis vector.
Vec3 NormalOfAxis(const Vec3& p0, const Vec3& p1, const Vec3& h, bool capsule)
{
    const Vec3 a = Vec3Sub(p1, p0);
    // s is the projection on the axis scaled by the axis length, so s / l2 is the fraction along
    // it. For the axis (0, 0, 2) and a point 0.5 above p0, s is 1 and l2 is 4, a fraction of 0.25.
    const float s = Vec3Dot(a, Vec3Sub(h, p0)), l2 = Vec3Dot(a, a);
    if (capsule) {
        // A zero-length axis ends here, with s and l2 both 0, and never reaches the division
        // below.
        if (s <= 0.0f)
            return Vec3Sub(h, p0);
        if (s >= l2)
            return Vec3Sub(h, p1);
    } else {
        // A point on a flat cap carries rounding error, so a margin of 0.00001 of the axis length
        // still counts as the cap.
        if (s <= 0.00001f * l2)
            return Vec3Negate(a);
        if (s >= l2 - 0.00001f * l2)
            return a;
    }
    return Vec3Sub(h, Vec3Add(p0, Vec3Scale(a, s / l2)));
}

// The box axis whose face lies nearest the hit point (ties to the later axis), pointing out.
Vec3 NormalOfBox(const Vec3 axes[3], const Vec3& centre, const Vec3& half, const Vec3& h)
{
    const Vec3 q = Vec3Sub(h, centre);
    int picked = 0;
    float best = 0.0f, picked_q = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float qa = Vec3Dot(axes[a], q);
        // The distance from the point to the nearer of the axis' two face planes. With half
        // extents (1, 2, 3) and q = (1, 0.5, 0) the gaps are 0, 1.5 and 3, which picks x.
        const float gap = std::fabs(std::fabs(qa) - Vec3Get(half, a));
        if (a == 0 || gap <= best)
            picked = a, best = gap, picked_q = qa;
    }
    // The sign of the projection tells which of the two opposite faces was met.
    return picked_q < 0.0f ? Vec3Negate(axes[picked]) : axes[picked];
}

}  // namespace

Vec3 QuorvRecordNormal(const int32_t* record, const Matrix44& tm, const Vec3& h)
{
    const Vec3 origin = tm.TransformPoint(Vec3());
    const Vec3 body_axes[3] = {Mat34RotateVector(tm, Vec3(1, 0, 0)), Mat34RotateVector(tm, Vec3(0, 1, 0)),
                               Mat34RotateVector(tm, Vec3(0, 0, 1))};
    const Vec3 world_axes[3] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)};
    // The answer for kinds without a case below, spheres and ellipsoids among them;
    // RayPrimitiveTest works those out itself.
    Vec3 n(0.0f, 1.0f, 0.0f);
    switch (PrimCodeKind(record[0])) {
    case PRIM_CAPSULE:
    case PRIM_CYLINDER:
        n = NormalOfAxis(tm.TransformPoint(NormalPoint(record, 0)), tm.TransformPoint(NormalPoint(record, 3)), h,
                         PrimCodeKind(record[0]) == PRIM_CAPSULE);
        break;
    case 32:  // the cylinder and capsule records run from the origin up the body's z axis
    case 33:
        n = NormalOfAxis(origin, Vec3Add(origin, Vec3Scale(body_axes[2], NormalFloat(record, 0))), h,
                         PrimCodeKind(record[0]) == 33);
        break;
    case PRIM_AABB:
        // The centre goes through tm but the half extents are used as stored, so the result relies
        // on tm carrying no scale.
        n = NormalOfBox(body_axes, tm.TransformPoint(NormalPoint(record, 0)), NormalPoint(record, 3), h);
        break;
    case 34:
        n = NormalOfBox(body_axes, origin, NormalPoint(record, 0), h);
        break;
    case 35:
        // This kind follows the body's position but not its rotation, hence the world axes.
        n = NormalOfBox(world_axes, origin, NormalPoint(record, 0), h);
        break;
    case PRIM_OBB:
    case PRIM_OBB_ROWS: {
        const bool rows = PrimCodeKind(record[0]) == PRIM_OBB_ROWS;
        Vec3 axes[3];
        for (int a = 0; a < 3; ++a) {
            Vec3 local;
            // Axis a is row a in the rows layout and column a in the other: axis 1 is floats 4, 5,
            // 6 or floats 1, 5, 9. The centre is the fourth column in both.
            for (int i = 0; i < 3; ++i)
                Vec3At(local, i) = NormalFloat(record, rows ? 4 * a + i : 4 * i + a);
            axes[a] = Mat34RotateVector(tm, local);
        }
        const Vec3 centre(NormalFloat(record, 3), NormalFloat(record, 7), NormalFloat(record, 11));
        n = NormalOfBox(axes, tm.TransformPoint(centre), NormalPoint(record, 12), h);
        break;
    }
    case PRIM_TRIANGLE: {
        const Vec3 a = tm.TransformPoint(NormalPoint(record, 0));
        // The corner order sets the sign; the normal is not turned towards the ray's start.
        n = Vec3Cross(Vec3Sub(tm.TransformPoint(NormalPoint(record, 3)), a), Vec3Sub(tm.TransformPoint(NormalPoint(record, 6)), a));
        break;
    }
    case PRIM_WALL: {
        const Vec3 p0 = tm.TransformPoint(NormalPoint(record, 0)), p1 = tm.TransformPoint(NormalPoint(record, 3));
        // The base edge turned a quarter about y, with its height difference ignored: a base from
        // (0, 0, 0) to (2, 0, 0) gives (0, 0, 2).
        n = Vec3(p0.z - p1.z, 0.0f, p1.x - p0.x);
        break;
    }
    default:
        break;
    }
    return n;
}

void QuorvHitNormal(const Vec3& start, const Vec3& end, t_phys_ray_hit& hit)
{
    const Vec3 h = Vec3Add(start, Vec3Scale(Vec3Sub(end, start), hit.fraction));
    // The body's transform is read now, so it must still be the one the cast used, or h will not
    // lie on the primitive.
    const Vec3 n = QuorvRecordNormal(hit.primitive, static_cast<CQuorvRBody*>(hit.body)->worldTM, h);
    hit.normal[0] = n.x, hit.normal[1] = n.y, hit.normal[2] = n.z;
}

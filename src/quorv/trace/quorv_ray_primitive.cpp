// The movers' ray test of one world-space primitive.
#include "quorv/trace/quorv_ray_primitive.h"

#include "collide/prim_types.h"
#include "collide/tree/tree_node_reader.h"
#include "foundation/math/matrix44.h"
#include "quorv/shape/quorv_convert_record.h"
#include "quorv/shape/quorv_prim_trace.h"
#include "quorv/trace/quorv_hit_normal.h"
#include "quorv/trace/quorv_ray_cast.h"

#include <bit>

namespace {

// The outward normal of the ellipsoid of the frame (axes in the columns of the 3x4 part, centre in
// the fourth column) and radii at the surface point h: each axis' share divided by its radius
// squared.
Vec3 EllipsoidNormal(const float* frame, const float* radii, const Vec3& h)
{
    const Vec3 q = Vec3Sub(h, Vec3(frame[3], frame[7], frame[11]));
    Vec3 n;
    for (int a = 0; a < 3; ++a) {
        const Vec3 axis(frame[a], frame[4 + a], frame[8 + a]);
        const float r = radii[a];
        n = Vec3Add(n, Vec3Scale(axis, Vec3Dot(axis, q) / (r * r)));
    }
    return n;
}

}  // namespace

int RayPrimitiveTest(int32_t kind, const float* data, const Vec3& origin, const Vec3& dir, float* t, Vec3* normal)
{
    *t = -1.0f;
    const int32_t code = PrimCodeKind(kind);
    switch (code) {
    case PRIM_CAPSULE:
    case PRIM_CYLINDER:
    case PRIM_SPHERE:
    case PRIM_AABB:
    case PRIM_OBB:
    case PRIM_TRIANGLE:
    case PRIM_ELLIPSOID:
    case PRIM_WALL:
    case QBP_CYLINDER:
    case QBP_CAPSULE:
    case QBP_BOX:
    case QBP_AXIS_BOX:
    case QBP_SPHERE:
    case QBP_CONE:
    case QBP_ELLIPSOID:
        break;
    default:
        return 0;
    }
    int32_t record[17] = {PrimCodeWord(code, 0)};
    // The ellipsoid record keeps only its three radii.
    const int count = code == QBP_ELLIPSOID ? 3 : PrimRecordFloatCount(code);
    for (int i = 0; i < count; ++i)
        record[1 + i] = std::bit_cast<int32_t>(data[i]);
    const float hit = CastThinRecord(record, origin, dir);
    if (!(hit >= 0.0f) || hit >= kTraceNoTest)
        return 0;
    *t = hit;
    const Vec3 h = Vec3Add(origin, Vec3Scale(dir, hit));
    Matrix44 identity;
    identity.SetIdentity();
    if (code == PRIM_SPHERE) {
        *normal = Vec3Sub(h, Vec3(data[0], data[1], data[2]));
    } else if (code == QBP_SPHERE) {
        *normal = h;
    } else if (code == PRIM_ELLIPSOID) {
        *normal = EllipsoidNormal(data, data + 12, h);
    } else if (code == QBP_ELLIPSOID) {
        *normal = EllipsoidNormal(identity.m, data, h);
    } else {
        *normal = QuorvRecordNormal(record, identity, h);
    }
    return 1;
}

// Geometric questions asked of one rigid body: its inverse transform, its swept bounds over a
// time step, the distance from a point to its primitives and a ray cast against them.
#include "quorv/body/quorv_rbody.h"

#include "quorv/shape/quorv_shape_walk.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cmath>

namespace {

// Answers geometric questions about one body. The swept queries combine the world box with the
// velocity from PredictVelocity, which folds the pending force into the core body, so asking them
// changes its state. The distance query takes the point into body space, walks the primitive
// records and keeps the smallest squared distance; this constant stands for no distance found. The
// inverse transform is cached behind QBL_INVERSE_VALID, so code that changes worldTM has to clear
// that flag.
constexpr float kQuorvFar = 2e21f;

float QuorvOutside(float coordinate, float half)
{
    const float out = std::fabs(coordinate) - half;
    return out > 0.0f ? out * out : 0.0f;
}

// Squared distance from p to a box of half extents h about the origin.
float QuorvBoxDistSq(const Vec3& p, const float* h)
{
    // Each axis counts only what lies outside: p = (5, 0, 7) with half extents 3, 4, 5 gives 4 + 0
    // + 4 = 8, and a point inside gives 0.
    return QuorvOutside(p.x, h[0]) + QuorvOutside(p.y, h[1]) + QuorvOutside(p.z, h[2]);
}

// (max(0, d - r))^2 for a distance d.
float QuorvShellDistSq(float d, float r)
{
    const float out = d - r;
    return out > 0.0f ? out * out : 0.0f;
}

} // namespace

const Matrix44& CQuorvRBody::GetInvWorldTM()
{
    if (localFlags & QBL_INVERSE_VALID)
        return invWorldTM;
    const float* m = worldTM.m;
    // The squared length of the first row stands for the squared scale of all three. For a
    // rotation with uniform scale the inverse is the transpose divided by it: at scale 2 an entry
    // of 2 becomes 2 / 4 = 0.5.
    const float s2 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    if (std::fabs(s2) < 0.0005f) {
        // A first row shorter than about 0.022 is not inverted. worldTM is reset together with the
        // inverse so that the two still match, and the body's position goes with it.
        worldTM.SetIdentity();
        invWorldTM.SetIdentity();
    } else {
        invWorldTM.SetIdentity();
        const float inv = 1.0f / s2;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                invWorldTM.m[4 * r + c] = m[4 * c + r] * inv;
        const Vec3 t = worldTM.GetTranslation();
        for (int r = 0; r < 3; ++r) {
            const float* row = invWorldTM.m + 4 * r;
            invWorldTM.m[4 * r + 3] = -(row[0] * t.x + row[1] * t.y + row[2] * t.z);
        }
    }
    localFlags |= QBL_INVERSE_VALID;
    return invWorldTM;
}

void CQuorvRBody::GetSweptAABB(float dt, Vec3* minimum, Vec3* maximum)
{
    GetWorldAABB(minimum, maximum);
    if (!(bodyFlags & QBF_SWEPT))
        return;
    Vec3 v;
    PredictVelocity(dt, &v, nullptr);
    const Vec3 d = Vec3Scale(v, dt);
    for (int i = 0; i < 3; ++i) {
        const float di = Vec3Get(d, i);
        // An axis is stretched only if the step moves the box by more than half its size there,
        // and only on the side it moves to. A box 2 wide ignores a move of 0.8; a move of 1.5
        // pushes the maximum out by 1.5.
        if (std::fabs(di) > 0.5f * (Vec3Get(*maximum, i) - Vec3Get(*minimum, i)))
            Vec3At(di >= 0.0f ? *maximum : *minimum, i) += di;
    }
}

// Gives the path of the box centre as two points and a radius. The points are written even when
// the result is 0; out[6] is written only when some axis moves by more than its half extent. The
// radius is the largest half extent, so halves 1, 2 and 0.5 give 2.
int CQuorvRBody::GetSweptCapsule(float dt, float* out)
{
    if ((bodyFlags & (QBF_PHYSICS | QBF_SWEPT)) != (QBF_PHYSICS | QBF_SWEPT))
        return 0;
    Vec3 v, lo, hi;
    PredictVelocity(dt, &v, nullptr);
    const Vec3 d = Vec3Scale(v, dt);
    GetWorldAABB(&lo, &hi);
    const Vec3 c = Vec3Scale(Vec3Add(lo, hi), 0.5f);
    const Vec3 end = Vec3Add(c, d);
    const float p[6] = {c.x, c.y, c.z, end.x, end.y, end.z};
    for (int i = 0; i < 6; ++i)
        out[i] = p[i];
    int swept = 0;
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float half = 0.5f * (Vec3Get(hi, i) - Vec3Get(lo, i));
        swept |= std::fabs(Vec3Get(d, i)) > half;
        largest = half > largest ? half : largest;
    }
    if (swept)
        out[6] = largest;
    return swept;
}

int CQuorvRBody::GetSweptSphere(float dt, float* out)
{
    if ((bodyFlags & (QBF_PHYSICS | QBF_SWEPT)) != (QBF_PHYSICS | QBF_SWEPT))
        return 0;
    Vec3 v, lo, hi;
    PredictVelocity(dt, &v, nullptr);
    const float moved = Vec3Length(Vec3Scale(v, dt));
    GetWorldAABB(&lo, &hi);
    const Vec3 c = Vec3Scale(Vec3Add(lo, hi), 0.5f);
    const float r = 0.5f * Vec3Length(Vec3Sub(hi, lo));
    out[0] = c.x;
    out[1] = c.y;
    out[2] = c.z;
    // Centred on the start position, this radius covers the whole step in any direction. Half
    // extents 1, 2, 2 give r = 3; a move of 1.5 makes it 4.5 and just reaches the threshold for
    // returning 1.
    out[3] = r + moved;
    out[4] = r;
    return moved >= 0.5f * r ? 1 : 0;
}

float CQuorvRBody::RayCast(const Vec3& origin, const Vec3& dir)
{
    if (!primitives)
        return -1.0f;
    // The ray is traced as a segment 10000 times dir, and the result is scaled back by the same
    // factor. The distance therefore counts in lengths of dir: pass a unit vector for world units.
    const Vec3 end = Vec3Add(origin, Vec3Scale(dir, 10000.0f));
    return Ctx()->TraceRayBody(this, primitives->Root(), origin, end) * 10000.0f;
}

float CQuorvRBody::DistanceSqToPoint(const Vec3& point)
{
    if (!primitives)
        return kQuorvFar;
    // The inverse by cofactors (the cached one assumes a rotation).
    const float* m = worldTM.m;
    // These cofactors are already transposed, so dividing by the determinant gives the inverse,
    // with uneven scale handled too. Scales 1, 2, 4 have det 8, and the middle entry 4 / 8 = 0.5
    // undoes the 2.
    float cof[9] = {
        m[5] * m[10] - m[6] * m[9], m[2] * m[9] - m[1] * m[10], m[1] * m[6] - m[2] * m[5],
        m[6] * m[8] - m[4] * m[10], m[0] * m[10] - m[2] * m[8], m[2] * m[4] - m[0] * m[6],
        m[4] * m[9] - m[5] * m[8], m[1] * m[8] - m[0] * m[9], m[0] * m[5] - m[1] * m[4],
    };
    const float det = m[0] * cof[0] + m[1] * cof[3] + m[2] * cof[6];
    Vec3 local = Vec3Sub(point, worldTM.GetTranslation());
    // Phrased as a negation so that a NaN determinant lands here too. worldTM becomes the
    // identity, the cached inverse is marked stale, and the point then counts as already local.
    if (!(std::fabs(det) > 0.0001f)) {
        worldTM.SetIdentity();
        localFlags &= ~uint32_t(QBL_INVERSE_VALID);
        local = point;
    } else {
        local = Vec3Scale(PHYSICS::Mat33MulVec(cof, local), 1.0f / det);
    }
    return DistanceSqToNode(local, primitives->Root());
}

float CQuorvRBody::DistanceSqToNode(const Vec3& point, const int32_t* node)
{
    // Stays the result if no record gives a smaller distance.
    float best = kQuorvFar;
    ShapeVisitRecords(node, [&](const int32_t* record) {
        const float d = DistanceSqToPrimitive(point, record[0], reinterpret_cast<const float*>(record + 1));
        best = d < best ? d : best;
    });
    return best;
}

float CQuorvRBody::PointDiscDistSq(const Vec3& p, const Vec3& centre, const Vec3& axis, float r)
{
    const Vec3 rel = Vec3Sub(p, centre);
    // Dividing by the squared length lets axis have any length but zero. A point 3 above the disc
    // and 6 from its axis, with r = 2, gives 9 + 16 = 25.
    const Vec3 axial = Vec3Scale(axis, Vec3Dot(axis, rel) / Vec3LengthSq(axis));
    const Vec3 radial = Vec3Sub(rel, axial);
    const float radial_length = Vec3Length(radial);
    float result = Vec3LengthSq(axial);
    if (radial_length > r)
        result += (radial_length - r) * (radial_length - r);
    return result;
}

float CQuorvRBody::DistanceSqToPrimitive(const Vec3& p, int32_t code, const float* params)
{
    switch (code & 0xff) {
    case PRIM_CAPSULE:
    case PRIM_CYLINDER: {
        const Vec3 p0(params[0], params[1], params[2]), p1(params[3], params[4], params[5]);
        const float r = params[6];
        const Vec3 axis = Vec3Sub(p1, p0);
        const float length_sq = Vec3LengthSq(axis);
        // t is 0 at p0 and 1 at p1. For a segment without length it stays 0, and both kinds are
        // then measured as a sphere about p0.
        float t = length_sq > 0.0f ? Vec3Dot(Vec3Sub(p, p0), axis) / length_sq : 0.0f;
        // Past its ends a cylinder is measured against the flat cap. A capsule skips this, and the
        // clamp below picks the nearer end point, which rounds its ends.
        if ((code & 0xff) == PRIM_CYLINDER && length_sq > 0.0f) {
            if (t < 0.0f)
                return PointDiscDistSq(p, p0, axis, r);
            if (t > 1.0f)
                return PointDiscDistSq(p, p1, axis, r);
        }
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        return QuorvShellDistSq(Vec3Length(Vec3Sub(p, Vec3Add(p0, Vec3Scale(axis, t)))), r);
    }
    case PRIM_SPHERE:
        return QuorvShellDistSq(Vec3Length(Vec3Sub(p, Vec3(params[0], params[1], params[2]))), params[3]);
    case PRIM_AABB:
        return QuorvBoxDistSq(Vec3Sub(p, Vec3(params[0], params[1], params[2])), params + 3);
    case PRIM_OBB: {
        const Vec3 rel = Vec3Sub(p, Vec3(params[3], params[7], params[11]));
        // Multiplies by the transposed rotation, which is its inverse only for orthonormal axes
        // such as SetPrimitiveOBB stores.
        const Vec3 q(params[0] * rel.x + params[4] * rel.y + params[8] * rel.z,
                     params[1] * rel.x + params[5] * rel.y + params[9] * rel.z,
                     params[2] * rel.x + params[6] * rel.y + params[10] * rel.z);
        return QuorvBoxDistSq(q, params + 12);
    }
    case CDS_BOX:
        return QuorvBoxDistSq(p, params);
    default:
        // A kind without a case here never lowers the minimum in DistanceSqToNode.
        return kQuorvFar;
    }
}

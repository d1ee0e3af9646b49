// The contact of an ellipsoid and a cylinder: the cylinder mapped into the
// ellipsoid's sphere frame, its point nearest the centre found by a GJK distance
// iteration on the distorted cylinder, the distance turned into a depth.
#include "collide/fast_math.h"
#include "collide/poly/polytope_contacts.h"

namespace {

float Det3(const Vec3& a, const Vec3& b, const Vec3& c) { return Vec3Dot(a, Vec3Cross(b, c)); }

// Weights of the simplex p[0..k-1] for the point nearest the origin of its affine hull: the
// signed minors of D[j][m] = p_j . (p_m - p_0), made to sum to a non-negative value.
void SimplexWeights(const Vec3* p, int k, float* lambda)
{
    if (k == 1) {
        lambda[0] = 1.0f;
        return;
    }
    Vec3 rows[4];  // row j holds D[j][1..k-1]
    for (int j = 0; j < k; ++j) {
        float d[3] = {0.0f, 0.0f, 0.0f};
        for (int m = 1; m < k; ++m)
            d[m - 1] = Vec3Dot(p[j], Vec3Sub(p[m], p[0]));
        rows[j] = Vec3(d[0], d[1], d[2]);
    }
    float sum = 0.0f;
    for (int j = 0; j < k; ++j) {
        const Vec3* others[3];
        for (int i = 0, o = 0; i < k; ++i)
            if (i != j)
                others[o++] = &rows[i];
        // Leaving out row j gives the weight of point j, which makes the weighted point
        // perpendicular to the simplex edges. For p0 = (-1, 1, 0) and p1 = (3, 1, 0) the rows hold
        // -4 and 12, the weights are 12 and 4, and the nearest point is (12 * p0 + 4 * p1) / 16 =
        // (0, 1, 0).
        float minor = 0.0f;
        if (k == 2)
            minor = others[0]->x;
        else if (k == 3)
            minor = others[0]->x * others[1]->y - others[0]->y * others[1]->x;
        else
            minor = Det3(*others[0], *others[1], *others[2]);
        lambda[j] = (j & 1) ? -minor : minor;
        sum += lambda[j];
    }
    // In exact arithmetic the sum is the Gram determinant of the edges and cannot be negative, but
    // rounding on a nearly flat simplex can make it so. The caller drops points by the sign of
    // their weight.
    if (sum < 0.0f)
        for (int j = 0; j < k; ++j)
            lambda[j] = -lambda[j];
}

Matrix44 FromRecord34(const float* r)
{
    Matrix44 m;
    for (int i = 0; i < 12; ++i)
        m.m[i] = r[i];
    m.m[15] = 1.0f;
    return m;
}

}  // namespace

Vec3 UnitCylinderSupport(const Vec3& d)
{
    const float q = d.x * d.x + d.y * d.y;
    const float z = d.z > 0.0f ? 0.5f : -0.5f;
    if (q > 0.0f) {
        const float k = FastInvSqrt2(q);
        return Vec3(d.x * k, d.y * k, z);
    }
    return Vec3(1.0f, 0.0f, z);
}

// Returns the squared distance from the origin to the mapped cylinder, 0 when the origin is inside
// and -1 after 1000 rounds. The early returns of 0 and -1 leave out untouched.
float ClosestPointAffineCylinder(const Matrix44& m, Vec3& out)
{
    // The current estimate is v / sum, not v, so the tests below multiply by sum where a division
    // would be expected.
    Vec3 v = m.GetTranslation();
    float sum = 1.0f;
    float prev_v_sq = 1.0f, prev_sum_sq = 0.0f;
    Vec3 simplex[4];
    float lambda[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    int k = 0;
    for (int counter = 0;;) {
        const Vec3 neg_v = Vec3Negate(v);
        // The transpose of m's 3x3 part takes the search direction into the unit frame; the
        // support point found there and mapped by m is the support of the distorted cylinder.
        const Vec3 local(m.m[0] * neg_v.x + m.m[4] * neg_v.y + m.m[8] * neg_v.z,
                         m.m[1] * neg_v.x + m.m[5] * neg_v.y + m.m[9] * neg_v.z,
                         m.m[2] * neg_v.x + m.m[6] * neg_v.y + m.m[10] * neg_v.z);
        const Vec3 w = m.TransformPoint(UnitCylinderSupport(local));
        const float v_sq = Vec3LengthSq(v);
        // Stops once the plane through w bounds the distance to within about 0.2 percent. w has
        // not been stored yet, so lambda still matches the simplex after the break.
        if (0.998f * v_sq <= Vec3Dot(v, w) * sum) {
            if (k == 0) {
                // Stopped before any point was kept: the origin is the cylinder's centre (inside),
                // or the first support point is the estimate.
                if (v_sq == 0.0f)
                    return 0.0f;
                out = w;
                return Vec3LengthSq(w);
            }
            break;
        }
        simplex[k++] = w;
        for (;;) {
            SimplexWeights(simplex, k, lambda);
            int smallest = 0;
            for (int j = 1; j < k; ++j)
                if (lambda[j] < lambda[smallest])
                    smallest = j;
            // The remaining weights depend on the whole set of points, so they are computed afresh
            // after each removal.
            if (lambda[smallest] > 0.0f || k == 1)
                break;
            simplex[smallest] = simplex[k - 1];
            --k;
        }
        // Four positive weights enclose the origin in a tetrahedron. Returning here also keeps k
        // below 4 when the next point is stored.
        if (k == 4)
            return 0.0f;
        v = Vec3();
        sum = 0.0f;
        for (int j = 0; j < k; ++j) {
            Vec3AddTo(v, Vec3Scale(simplex[j], lambda[j]));
            sum += lambda[j];
        }
        const float new_v_sq = Vec3LengthSq(v), sum_sq = sum * sum;
        // The squared distances are compared cross-multiplied. The starting prev_sum_sq of 0 keeps
        // the first round from counting as stalled.
        if (prev_v_sq * sum_sq * 0.99999f <= prev_sum_sq * new_v_sq || new_v_sq < sum_sq * 0.00001f)
            break;
        prev_v_sq = new_v_sq;
        prev_sum_sq = sum_sq;
        if (++counter == 1000)
            return -1.0f;
    }
    Vec3 c = simplex[0];
    if (k > 1) {
        c = Vec3();
        float total = 0.0f;
        for (int j = 0; j < k; ++j) {
            Vec3AddTo(c, Vec3Scale(simplex[j], lambda[j]));
            total += lambda[j];
        }
        c = Vec3Scale(c, 1.0f / total);
    }
    out = c;
    return Vec3LengthSq(c);
}

int EllipsoidCylinderContact(const float* ellipsoid, const float* cylinder, Vec3& position, Vec3& normal,
                             float& depth)
{
    const Matrix44 e = FromRecord34(ellipsoid);
    const float rx = ellipsoid[12], ry = ellipsoid[13], rz = ellipsoid[14];
    Matrix44 s = e;
    // Scaling the columns by the radii makes s map the unit sphere onto the ellipsoid, so its
    // inverse brings the cylinder into a frame where the ellipsoid is that sphere.
    for (int i = 0; i < 3; ++i) {
        s.m[4 * i] *= rx;
        s.m[4 * i + 1] *= ry;
        s.m[4 * i + 2] *= rz;
    }
    const Vec3 p0(cylinder[0], cylinder[1], cylinder[2]);
    const Vec3 p1(cylinder[3], cylinder[4], cylinder[5]);
    const float r = cylinder[6];
    Vec3 axis = Vec3Sub(p1, p0);
    float length = 0.0f;
    Vec3NormalizeGetLength(axis, length);
    if (!(length >= 0.00001f))
        return 0;
    const Vec3 e1 = PerpendicularUnit(axis, InvSqrtExact);
    const Vec3 e2 = Vec3Cross(axis, e1);
    const float l = Vec3Dot(axis, Vec3Sub(p1, p0));
    const Vec3 midpoint = Vec3Add(p0, Vec3Scale(axis, 0.5f * l));
    Matrix44 c;
    c.SetColumn(0, Vec3Scale(e1, r));
    c.SetColumn(1, Vec3Scale(e2, r));
    c.SetColumn(2, Vec3Scale(axis, l));
    c.SetColumn(3, midpoint);
    c.m[15] = 1.0f;
    Matrix44 s_inverse;
    if (!Matrix33Inverse(s, s_inverse))
        return 0;
    const float f = ClosestPointAffineCylinder(s_inverse.Multiply(c), position);
    // With the centre inside or almost on the cylinder the nearest point gives no usable
    // direction, so the normal runs from the cylinder's midpoint to the centre and the depth is
    // the smallest radius. A result of -1 takes this branch too.
    if (f < 0.001f) {
        const Vec3 centre = e.GetTranslation();
        const Vec3 towards = Vec3Sub(centre, midpoint);
        position = centre;
        normal = Vec3Scale(towards, FastInvSqrt2(Vec3LengthSq(towards)));
        depth = rx < ry ? (rx < rz ? rx : rz) : (ry < rz ? ry : rz);
        return 1;
    }
    if (!(f < 1.0f))
        return 0;
    const Vec3 p = position;
    // Dividing by the radii gives the ellipsoid's surface normal in its own axes; the minus sign
    // turns it from the cylinder towards the ellipsoid, as in the branch above.
    Vec3 n(-p.x / rx, -p.y / ry, -p.z / rz);
    n = Vec3Scale(n, FastInvSqrt2(Vec3LengthSq(n)));
    depth = Vec3Length(Vec3(n.x * rx, n.y * ry, n.z * rz)) * (1.0f - f);
    position = e.TransformPoint(Vec3(p.x * rx, p.y * ry, p.z * rz));
    normal = Mat34RotateVector(e, n);
    return 1;
}

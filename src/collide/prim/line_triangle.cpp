// The squared distance between an infinite line and a triangle, with the
// nearest triangle point and the line's parameter there.
#include "collide/prim/distance.h"

#include <cmath>

namespace {

// The triangle's nearest point, and tau, the signed distance from o along u to the line point
// closest to it.
struct t_lineHit {
    Vec3 point;
    float tau;
    float dist_sq;
    int region;
};

// Projects v onto the line without dividing by |u|^2, so u must have unit length; AtEdgePoint
// relies on the same.
t_lineHit AtVertex(const Vec3& o, const Vec3& u, const Vec3& v, int region)
{
    const Vec3 to = Vec3Sub(v, o);
    const float tau = Vec3Dot(u, to);
    return {v, tau, Vec3LengthSq(Vec3Sub(Vec3Scale(u, tau), to)), region};
}

t_lineHit AtEdgePoint(const Vec3& o, const Vec3& u, const Vec3& e, int region)
{
    const float tau = Vec3Dot(u, Vec3Sub(e, o));
    return {e, tau, Vec3LengthSq(Vec3Sub(e, Vec3Add(o, Vec3Scale(u, tau)))), region};
}

// The edge from s along e against the line: g = (u x e) x u, m = g . (o - s); m / (g . e) is the
// parameter on the edge of the point nearest the line, 0 and |g|^2 its ends.
struct t_edgeTest {
    float m, g_sq, g_e;
    t_edgeTest(const Vec3& o, const Vec3& u, const Vec3& s, const Vec3& e)
    {
        // For unit u, g is e without its part along u, so g_e equals g_sq. With u = (0,0,1), e =
        // (2,0,1) and o - s = (1,5,0), g is (2,0,0), m is 2 and g_e is 4: halfway along the edge.
        const Vec3 g = Vec3Cross(Vec3Cross(u, e), u);
        m = Vec3Dot(g, Vec3Sub(o, s));
        g_sq = Vec3LengthSq(g);
        g_e = Vec3Dot(g, e);
    }
};

t_lineHit EdgeT1T2(const Vec3& t1, const Vec3& t2, const Vec3& o, const Vec3& u)
{
    const Vec3 e2 = Vec3Sub(t2, t1);
    const t_edgeTest et(o, u, t1, e2);
    if (et.m < 0.0f)
        return AtVertex(o, u, t1, TRI_REGION_B);
    if (et.m > et.g_sq)
        return AtVertex(o, u, t2, TRI_REGION_C);
    return AtEdgePoint(o, u, Vec3Add(t1, Vec3Scale(e2, et.m / et.g_e)), TRI_REGION_BC);
}

// past_far says the line also lies outside edge t1-t2, so beyond t1 the nearest point may be on
// that edge instead of at the vertex.
t_lineHit EdgeT0T1(const Vec3& t0, const Vec3& t1, const Vec3& t2, const Vec3& o, const Vec3& u, bool past_far)
{
    const Vec3 e0 = Vec3Sub(t1, t0);
    const t_edgeTest et(o, u, t0, e0);
    if (et.m < 0.0f)
        return AtVertex(o, u, t0, TRI_REGION_A);
    if (et.m > et.g_sq)
        return past_far ? EdgeT1T2(t1, t2, o, u) : AtVertex(o, u, t1, TRI_REGION_B);
    return AtEdgePoint(o, u, Vec3Add(t0, Vec3Scale(e0, et.m / et.g_e)), TRI_REGION_AB);
}

}  // namespace

float LineTriangleDistSq(const Vec3& t0, const Vec3& t1, const Vec3& t2, const Vec3& o, const Vec3& u, int cull,
                         Vec3* point, float* tau, int* region)
{
    const Vec3 e0 = Vec3Sub(t1, t0), e1 = Vec3Sub(t2, t0);
    const Vec3 p = Vec3Cross(u, e1);
    const float det = Vec3Dot(e0, p);
    const Vec3 to = Vec3Sub(o, t0);
    // det is -u . (e0 x e1), so culling rejects a line running along that normal, before any
    // output is written.
    if (det < -1e-5f && cull)
        return kTriangleRejected;

    if (det >= -1e-5f && det <= 1e-5f) {  // parallel to the plane
        const Vec3 n = Vec3Cross(e0, e1);
        const Vec3 k = Vec3Cross(n, u);
        const Vec3 t[3] = {t0, t1, t2};
        float side[3];
        int lo = 0, hi = 0;
        for (int i = 0; i < 3; ++i) {
            // Signed offset from the plane that holds the line and n, scaled by |k|; the signs
            // show whether the line passes beside the triangle or over it.
            side[i] = Vec3Dot(k, Vec3Sub(t[i], o));
            if (side[i] <= side[lo])
                lo = i;
            if (side[i] >= side[hi])
                hi = i;
        }
        if (side[lo] * side[hi] > 0.0f) {  // all on one side: the vertex nearest that plane
            int nearest = 0;
            for (int i = 1; i < 3; ++i)
                if (std::fabs(side[i]) <= std::fabs(side[nearest]))
                    nearest = i;
            // Adding the index relies on the A, B and C region values being consecutive.
            const t_lineHit hit = AtVertex(o, u, t[nearest], TRI_REGION_A + nearest);
            if (point)
                *point = hit.point;
            if (tau)
                *tau = hit.tau;
            if (region)
                *region = hit.region;
            return hit.dist_sq;
        }
        static constexpr int kEdges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        float best = kTriangleRejected;
        for (const auto& edge : kEdges) {
            const int i = edge[0], j = edge[1];
            if (!((side[i] < 0.0f && side[j] > 0.0f) || (side[i] > 0.0f && side[j] < 0.0f)))
                continue;
            // Strictly opposite signs keep this divisor nonzero. Offsets -1 and 3 give sigma 0.25,
            // and projections 2 and 6 then cross at tau 3; the crossing with the lowest tau wins.
            const float sigma = side[i] / (side[i] - side[j]);
            const float proj_i = Vec3Dot(u, Vec3Sub(t[i], o)), proj_j = Vec3Dot(u, Vec3Sub(t[j], o));
            const float crossing = proj_i + sigma * (proj_j - proj_i);
            if (crossing < best) {
                best = crossing;
                if (point)
                    *point = Vec3Add(t[i], Vec3Scale(Vec3Sub(t[j], t[i]), sigma));
            }
        }
        if (tau)
            *tau = best;
        // A parallel line keeps one height above the plane, so the distance is the same at every
        // crossing; n is not unit length, hence the division.
        const float plane = Vec3Dot(n, Vec3Sub(t0, o));
        return plane * plane / Vec3LengthSq(n);
    }

    float a, d;
    Vec3 q;
    // a and b are the plane hit's weights for t1 and t2, scaled by |det|. Flipping signs for a
    // negative det lets both cases share the comparisons with 0 and d.
    if (det > 0.0f) {
        a = Vec3Dot(to, p);
        q = Vec3Cross(to, e0);
        d = det;
    } else {
        a = -Vec3Dot(to, p);
        q = Vec3Negate(Vec3Cross(to, e0));
        d = -det;
    }
    const float b = Vec3Dot(q, u);

    t_lineHit hit;
    // A negative a puts the hit outside edge t0-t2. Past an end of that edge, another edge is
    // tried only if the hit is outside it too; otherwise the vertex is nearest.
    if (a < 0.0f) {
        const t_edgeTest et(o, u, t0, e1);
        if (et.m < 0.0f)
            hit = b < 0.0f ? EdgeT0T1(t0, t1, t2, o, u, d < a + b) : AtVertex(o, u, t0, TRI_REGION_A);
        else if (et.m > et.g_sq)
            hit = d < a + b ? EdgeT1T2(t1, t2, o, u) : AtVertex(o, u, t2, TRI_REGION_C);
        else
            hit = AtEdgePoint(o, u, Vec3Add(t0, Vec3Scale(e1, et.m / et.g_e)), TRI_REGION_AC);
    } else if (b < 0.0f) {
        hit = EdgeT0T1(t0, t1, t2, o, u, d < a + b);
    } else if (d < a + b) {
        hit = EdgeT1T2(t1, t2, o, u);
    } else {
        // For the triangle (0,0,0), (1,0,0), (0,1,0) with o = (0.25,0.25,5) and u = (0,0,-1), a
        // and b are 0.25, d is 1 and through is 5.
        const float through = Vec3Dot(e1, q) / d;
        hit = {Vec3Add(o, Vec3Scale(u, through)), through, 0.0f, TRI_REGION_FACE};
    }
    if (point)
        *point = hit.point;
    if (tau)
        *tau = hit.tau;
    if (region)
        *region = hit.region;
    return hit.dist_sq;
}

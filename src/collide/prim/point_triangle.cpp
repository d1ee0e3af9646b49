/*
 * Finds the squared distance from a point to a triangle by deciding which part of it, the face, an
 * edge or a vertex, holds the closest point. Projections on the edges and scaled face coordinates
 * select one region code, and a single switch turns that code into the point. A point behind a
 * culled triangle, or a triangle too thin or small, returns kTriangleRejected before region,
 * closest or normal is written.
 */
#include "collide/prim/distance.h"

namespace {

constexpr float kDegenerate = 0.00001f;

// The region of P's closest point on the edge from B to C, with K' = (C - B) . (P - B).
int EdgeBcRegion(float k_bc, float len_bc_sq)
{
    if (k_bc < 0.0f)
        return TRI_REGION_B;
    if (k_bc >= len_bc_sq)
        return TRI_REGION_C;
    return TRI_REGION_BC;
}

Vec3 PointOnEdge(const Vec3& start, const Vec3& edge, float k, float len_sq)
{
    const Vec3 along = Vec3Scale(edge, k);
    return Vec3Add(start, Vec3(along.x / len_sq, along.y / len_sq, along.z / len_sq));
}

}  // namespace

float PointTriangleDistSq(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c, int cull, int* region,
                          Vec3* closest, Vec3* normal)
{
    const Vec3 e0 = Vec3Sub(b, a), e1 = Vec3Sub(c, a), d = Vec3Sub(p, a);
    const Vec3 n = Vec3Cross(e0, e1);
    const Vec3 q1 = Vec3Cross(e1, n);
    const float g = Vec3Dot(e0, q1);
    if (cull != 0 && Vec3Dot(n, d) < 0.0f)
        return kTriangleRejected;
    // g equals |n|^2, so this limit depends on size as well as shape: perpendicular legs of 0.05
    // give g = 0.00000625 and are rejected. Passing it also keeps the later divisions by g and the
    // squared edge lengths away from zero.
    if (-kDegenerate < g && g < kDegenerate)
        return kTriangleRejected;

    // s, and t below, are the face coordinates along e0 and e1 times g, so s + t > g means beyond
    // BC. For A (0,0,0), B (1,0,0), C (0,1,0), P (1,1,0), all three are 1; k_bc = 1 of 2 then
    // gives (0.5, 0.5, 0).
    const float s = Vec3Dot(d, q1);
    const float k = Vec3Dot(e0, d);
    const float e0_sq = Vec3LengthSq(e0);
    float h = 0.0f, t = 0.0f;
    int code = TRI_REGION_FACE;
    bool edge_bc = false;
    if (s < 0.0f) {
        h = Vec3Dot(e1, d);
        if (h <= 0.0f)
            code = k <= 0.0f ? TRI_REGION_A : (k > e0_sq ? TRI_REGION_B : TRI_REGION_AB);
        else if (h >= Vec3LengthSq(e1))
            edge_bc = true;
        else
            code = TRI_REGION_AC;
    } else {
        t = Vec3Dot(d, Vec3Cross(n, e0));
        if (t < 0.0f) {
            if (k < 0.0f)
                code = TRI_REGION_A;
            else if (k < e0_sq)
                code = TRI_REGION_AB;
            else if (g < s + t)
                edge_bc = true;
            else
                code = TRI_REGION_B;
        } else if (g < s + t) {
            edge_bc = true;
        } else {
            code = TRI_REGION_FACE;
        }
    }
    const Vec3 bc = Vec3Sub(c, b);
    const float bc_sq = Vec3LengthSq(bc);
    float k_bc = 0.0f;
    if (edge_bc) {
        k_bc = Vec3Dot(bc, Vec3Sub(p, b));
        code = EdgeBcRegion(k_bc, bc_sq);
    }
    if (region)
        *region = code;
    if (normal)
        *normal = n;

    Vec3 q;
    switch (code) {
    case TRI_REGION_FACE: {
        const float inv_g = 1.0f / g;
        q = Vec3Add(Vec3Add(a, Vec3Scale(e0, inv_g * s)), Vec3Scale(e1, inv_g * t));
        break;
    }
    case TRI_REGION_A: q = a; break;
    case TRI_REGION_B: q = b; break;
    case TRI_REGION_C: q = c; break;
    case TRI_REGION_AB: q = PointOnEdge(a, e0, k, e0_sq); break;
    case TRI_REGION_BC: q = PointOnEdge(b, bc, k_bc, bc_sq); break;
    default: q = PointOnEdge(a, e1, h, Vec3LengthSq(e1)); break;
    }
    if (closest)
        *closest = q;
    return Vec3LengthSq(Vec3Sub(q, p));
}

// GJK on support mappings with a closest-feature simplex reduction (Johnson's sub-algorithm
// solved geometrically per region).
#include "game/camera/cam_3rd_person_gjk.h"

#include <cmath>

namespace {

// A squared distance: shapes closer than about 0.003 units count as touching.
constexpr float kOverlapDistSq = 0.00001f;
// Running out of iterations is answered as an overlap, so an undecided case blocks the camera.
constexpr int kMaxIterations = 1000;

Vec3 V3(const float* f) { return Vec3(f[0], f[1], f[2]); }

void Put(float* f, const Vec3& v)
{
    f[0] = v.x;
    f[1] = v.y;
    f[2] = v.z;
}

// Applies the upper 3x3 part only. Directions and box axes must go through this and not
// TransformPoint, which would add the translation.
Vec3 Rotate(const Matrix44& m, const Vec3& v)
{
    return Vec3(m.m[0] * v.x + m.m[1] * v.y + m.m[2] * v.z, m.m[4] * v.x + m.m[5] * v.y + m.m[6] * v.z,
                m.m[8] * v.x + m.m[9] * v.y + m.m[10] * v.z);
}

// Writes an oriented box record: axes as columns, centre as the fourth column, half extents.
void PutOrientedBox(t_cd_primitive& out, const Vec3 axes[3], const Vec3& centre, const float* half)
{
    out.kind = CDP_OBOX;
    const Vec3 columns[4] = {axes[0], axes[1], axes[2], centre};
    for (int col = 0; col < 4; ++col) {
        out.v[col] = columns[col].x;
        out.v[4 + col] = columns[col].y;
        out.v[8 + col] = columns[col].z;
    }
    out.v[12] = half[0];
    out.v[13] = half[1];
    out.v[14] = half[2];
}

// Both end points of a two-point primitive by the matrix; the rest copied.
t_cd_primitive TwoPointsToWorld(const t_cd_primitive& local, const Matrix44& world)
{
    t_cd_primitive out = local;
    Put(out.v, world.TransformPoint(V3(local.v)));
    Put(out.v + 3, world.TransformPoint(V3(local.v + 3)));
    return out;
}

// A shape-code cylinder-like primitive: from the matrix' translation along its third axis.
t_cd_primitive AxialToWorld(uint32_t kind, const t_cd_primitive& local, const Matrix44& world)
{
    // local.v holds the length and then the radius. The matrix' translation is one end, not the
    // middle: at (1, 0, 0) with a third axis of (0, 0, 1), length 3 gives the ends (1, 0, 0) and
    // (1, 0, 3).
    t_cd_primitive out;
    out.kind = kind;
    const Vec3 base = world.GetTranslation();
    Put(out.v, base);
    Put(out.v + 3, Vec3Add(base, Vec3Scale(world.GetAxisZ(), local.v[0])));
    out.v[6] = local.v[1];
    return out;
}

struct t_gjk_box {
    Vec3 axes[3];
    Vec3 centre;
    Vec3 half;
};

// Must mirror the layout PutOrientedBox writes: slots 0 to 11 are three rows of axes plus centre,
// 12 to 14 the half extents.
t_gjk_box ReadOrientedBox(const t_cd_primitive& p)
{
    t_gjk_box box;
    for (int col = 0; col < 3; ++col)
        box.axes[col] = Vec3(p.v[col], p.v[4 + col], p.v[8 + col]);
    box.centre = Vec3(p.v[3], p.v[7], p.v[11]);
    box.half = V3(p.v + 12);
    return box;
}

// The farthest point of the cone along d, which lies on the rim of one of its two end discs. d
// need not have unit length. With radius 2 at the origin and radius 1 at (0, 0, 10), d = (1, 0, 0)
// picks (2, 0, 0), while d = (1, 0, 1) picks (1, 0, 10).
Vec3 SupportCone(const t_view_cone& cone, const Vec3& d)
{
    Vec3 axis = Vec3Sub(cone.end, cone.start);
    const float length = Vec3Length(axis);
    if (length > 0.0f)
        axis = Vec3Scale(axis, 1.0f / length);
    const float along = Vec3Dot(axis, d);
    const Vec3 perp = Vec3Sub(d, Vec3Scale(axis, along));
    const float perp_length = Vec3Length(perp);
    // Nearly along the axis, the whole disc is about equally far, so its centre will do and the
    // division by a tiny length is avoided.
    if (perp_length < 0.0001f)
        return along > 0.0f ? cone.end : cone.start;
    const Vec3 n = Vec3Scale(perp, 1.0f / perp_length);
    const Vec3 at_start = Vec3Add(cone.start, Vec3Scale(n, cone.start_radius));
    const Vec3 at_end = Vec3Add(cone.end, Vec3Scale(n, cone.end_radius));
    return Vec3Dot(at_start, d) > Vec3Dot(at_end, d) ? at_start : at_end;
}

// The farthest point of the primitive along d, which need not have unit length. Where a component
// or dot product is zero both sides are equally far, so either choice is valid.
Vec3 SupportPrimitive(const t_cd_primitive& p, const Vec3& d)
{
    switch (p.kind) {
    case CDP_CYLINDER: {
        const Vec3 p0 = V3(p.v), p1 = V3(p.v + 3);
        const Vec3 mid = Vec3Scale(Vec3Add(p0, p1), 0.5f);
        Vec3 half_axis = Vec3Scale(Vec3Sub(p1, p0), 0.5f);
        if (Vec3Dot(half_axis, d) < 0.0f)
            half_axis = Vec3Negate(half_axis);
        Vec3 result = Vec3Add(mid, half_axis);
        const float axis_sq = Vec3LengthSq(half_axis);
        // The part of d square to the axis points to the rim. A cylinder of zero length has no
        // axis, so d itself is used and the shape acts as a sphere.
        const Vec3 perp = axis_sq > 0.0f ? Vec3Sub(d, Vec3Scale(half_axis, Vec3Dot(d, half_axis) / axis_sq)) : d;
        const float perp_length = Vec3Length(perp);
        if (perp_length >= 0.00001f)
            Vec3AddTo(result, Vec3Scale(perp, p.v[6] / perp_length));
        return result;
    }
    case CDP_SPHERE: {
        const float length = Vec3Length(d);
        const Vec3 centre = V3(p.v);
        return length > 0.0f ? Vec3Add(centre, Vec3Scale(d, p.v[3] / length)) : centre;
    }
    case CDP_AABOX:
        return Vec3(p.v[0] + (d.x < 0.0f ? -p.v[3] : p.v[3]), p.v[1] + (d.y < 0.0f ? -p.v[4] : p.v[4]),
                    p.v[2] + (d.z < 0.0f ? -p.v[5] : p.v[5]));
    case CDP_OBOX: {
        const t_gjk_box box = ReadOrientedBox(p);
        const float half[3] = {box.half.x, box.half.y, box.half.z};
        Vec3 result = box.centre;
        for (int i = 0; i < 3; ++i)
            Vec3AddTo(result, Vec3Scale(box.axes[i], Vec3Dot(box.axes[i], d) < 0.0f ? -half[i] : half[i]));
        return result;
    }
    // CamConeOverlapsPrimitive lets only five kinds through and the other four are handled above,
    // so only triangles get here.
    default: {   // triangle
        int best = 0;
        float best_dot = Vec3Dot(V3(p.v), d);
        for (int i = 1; i < 3; ++i) {
            const float dot = Vec3Dot(V3(p.v + 3 * i), d);
            if (dot > best_dot) {
                best_dot = dot;
                best = i;
            }
        }
        return V3(p.v + 3 * best);
    }
    }
}

// Any point of the primitive would do as a start for the search; one near the middle is just a
// good first guess.
Vec3 CentralPoint(const t_cd_primitive& p)
{
    switch (p.kind) {
    case CDP_CYLINDER:
        return Vec3Scale(Vec3Add(V3(p.v), V3(p.v + 3)), 0.5f);
    case CDP_OBOX:
        return ReadOrientedBox(p).centre;
    default:   // sphere and box centres, a triangle's first vertex
        return V3(p.v);
    }
}

// The simplex of Minkowski-difference points and the reduction to the feature nearest the origin.
struct t_simplex {
    // The reductions move the surviving points to the front and lower count. At most three
    // survive, which leaves a slot for the next support point.
    Vec3 p[4];
    int count = 0;
};

// Closest point to the origin on segment ab; keeps only the points of the nearest feature.
Vec3 ReduceSegment(t_simplex& s)
{
    const Vec3 a = s.p[0], b = s.p[1];
    const Vec3 ab = Vec3Sub(b, a);
    // t is not yet divided by the squared length, so the end checks need no division. Two equal
    // points give t = 0 and return a before the divisor is used.
    const float t = -Vec3Dot(a, ab);
    if (t <= 0.0f) {
        s.count = 1;
        return a;
    }
    const float denom = Vec3LengthSq(ab);
    if (t >= denom) {
        s.p[0] = b;
        s.count = 1;
        return b;
    }
    return Vec3Add(a, Vec3Scale(ab, t / denom));
}

// Closest point to the origin on triangle abc. The corners and edges are ruled out through dot
// products before the face is used; the simplex shrinks to the matching corner or edge, and keeps
// all three points for the face.
Vec3 ReduceTriangle(t_simplex& s)
{
    const Vec3 a = s.p[0], b = s.p[1], c = s.p[2];
    const Vec3 ab = Vec3Sub(b, a), ac = Vec3Sub(c, a), ap = Vec3Negate(a);
    const float d1 = Vec3Dot(ab, ap), d2 = Vec3Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        s.count = 1;
        return a;
    }
    const Vec3 bp = Vec3Negate(b);
    const float d3 = Vec3Dot(ab, bp), d4 = Vec3Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        s.p[0] = b;
        s.count = 1;
        return b;
    }
    // vc, vb and va are the unscaled weights of c, b and a. One that is zero or less puts the
    // origin's projection on or beyond the opposite edge, and the two sign checks beside it
    // confine it to that edge's span.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        s.count = 2;
        return Vec3Add(a, Vec3Scale(ab, d1 / (d1 - d3)));
    }
    const Vec3 cp = Vec3Negate(c);
    const float d5 = Vec3Dot(ab, cp), d6 = Vec3Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        s.p[0] = c;
        s.count = 1;
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        s.p[1] = c;
        s.count = 2;
        return Vec3Add(a, Vec3Scale(ac, d2 / (d2 - d6)));
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f) {
        s.p[0] = b;
        s.p[1] = c;
        s.count = 2;
        return Vec3Add(b, Vec3Scale(Vec3Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    }
    // For a = (-1, -1, 2), b = (3, -1, 2), c = (-1, 3, 2) the weights are va = 128, vb = 64, vc =
    // 64, so the point is a + 0.25 ab + 0.25 ac = (0, 0, 2).
    const float denom = 1.0f / (va + vb + vc);
    return Vec3Add(a, Vec3Add(Vec3Scale(ab, vb * denom), Vec3Scale(ac, vc * denom)));
}

// 1 when the origin is on the far side of plane abc from d.
bool OriginOutsidePlane(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d)
{
    // The normal may point either way, because only the signs of the origin and of d are compared.
    // An origin lying in the plane gives zero and does not count as outside.
    const Vec3 n = Vec3Cross(Vec3Sub(b, a), Vec3Sub(c, a));
    const float sign_origin = -Vec3Dot(a, n);
    const float sign_d = Vec3Dot(Vec3Sub(d, a), n);
    return sign_origin * sign_d < 0.0f;
}

// A tetrahedron keeps the nearest of its outside faces; answers false (the origin is inside)
// when no face has the origin outside.
bool ReduceTetrahedron(t_simplex& s, Vec3* closest)
{
    // Three corners of a face, then the corner left out, which marks the inner side.
    static constexpr int kFaces[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {1, 3, 2, 0}};
    bool outside = false;
    float best = 0.0f;
    t_simplex best_simplex;
    for (const auto& f : kFaces) {
        if (!OriginOutsidePlane(s.p[f[0]], s.p[f[1]], s.p[f[2]], s.p[f[3]]))
            continue;
        // Each face is reduced in a copy, since ReduceTriangle reorders its points and the later
        // faces still need the original four.
        t_simplex face;
        face.p[0] = s.p[f[0]];
        face.p[1] = s.p[f[1]];
        face.p[2] = s.p[f[2]];
        face.count = 3;
        const Vec3 q = ReduceTriangle(face);
        const float dist = Vec3LengthSq(q);
        if (!outside || dist < best) {
            outside = true;
            best = dist;
            best_simplex = face;
            *closest = q;
        }
    }
    if (outside)
        s = best_simplex;
    return outside;
}

// Looks for the origin in the set of differences between points of the primitive and points of the
// cone; it lies there exactly when the two shapes share a point. v is the nearest difference found
// so far, and each round adds the support point farthest towards the origin, then reduces the
// simplex to the feature nearest to it.
int ConeOverlapsConvex(const t_view_cone& cone, const t_cd_primitive& p)
{
    Vec3 v = Vec3Sub(CentralPoint(p), cone.start);
    float dist_sq = Vec3LengthSq(v);
    if (dist_sq <= kOverlapDistSq)
        return 1;
    t_simplex simplex;
    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        const Vec3 d = Vec3Negate(v);
        const Vec3 w = Vec3Sub(SupportPrimitive(p, d), SupportCone(cone, v));
        // w has the smallest dot product with v of all differences, so a positive value puts a
        // separating plane between the shapes. For a cone with radius 2 at the origin and radius 1
        // at (0, 0, 4), and a unit sphere at (5, 0, 0): v = (5, 0, 0), w = (4, 0, 0) - (2, 0, 0),
        // dot 10, no overlap. With the sphere at (2.5, 0, 0), w = (-0.5, 0, 0) and the search goes
        // on.
        if (Vec3Dot(v, w) > 0.0f)
            return 0;
        simplex.p[simplex.count++] = w;
        switch (simplex.count) {
        case 1:
            v = w;
            break;
        case 2:
            v = ReduceSegment(simplex);
            break;
        case 3:
            v = ReduceTriangle(simplex);
            break;
        default:
            // The origin is enclosed, so the shapes overlap; v has not been written in this case.
            if (!ReduceTetrahedron(simplex, &v))
                return 1;
            break;
        }
        const float next_sq = Vec3LengthSq(v);
        // No progress means v is already the nearest point, and it is not the origin. The first
        // round is exempt because its v came from the starting guess, not from the simplex, and
        // may have been nearer.
        if (iteration > 0 && next_sq >= dist_sq)
            return 0;
        if (next_sq <= kOverlapDistSq)
            return 1;
        dist_sq = next_sq;
    }
    return 1;
}

}   // namespace

// Moves a body-space primitive into world space. CDP_ kinds carry their own position; the CDS_
// shape codes hold only dimensions and take theirs from the matrix, becoming a CDP_ kind except
// for CDS_INNER, which yields a default record. Radii are copied unscaled, so they hold for a
// matrix without scale.
t_cd_primitive CamPrimitiveToWorld(const t_cd_primitive& local, const Matrix44& world)
{
    t_cd_primitive out = local;
    switch (local.kind & 0xFF) {
    case CDP_CAPSULE:
    case CDP_CYLINDER:
    case CDP_SEGMENT:
    case CDP_TWO_POINTS_HEIGHT:
        return TwoPointsToWorld(local, world);
    case CDP_SPHERE:
        Put(out.v, world.TransformPoint(V3(local.v)));
        return out;
    case CDP_AABOX: {
        const Vec3 axes[3] = {world.GetAxisX(), world.GetAxisY(), world.GetAxisZ()};
        // The box may be turned by the matrix, so it becomes an oriented one. The half extents are
        // read from local because the columns overwrite slots 3 to 5 of out first.
        PutOrientedBox(out, axes, world.TransformPoint(V3(local.v)), local.v + 3);
        return out;
    }
    case CDP_OBOX: {
        const t_gjk_box box = ReadOrientedBox(local);
        const Vec3 axes[3] = {Rotate(world, box.axes[0]), Rotate(world, box.axes[1]), Rotate(world, box.axes[2])};
        PutOrientedBox(out, axes, world.TransformPoint(box.centre), local.v + 12);
        return out;
    }
    case CDP_TRIANGLE:
        for (int i = 0; i < 3; ++i)
            Put(out.v + 3 * i, world.TransformPoint(V3(local.v + 3 * i)));
        return out;
    case CDP_POINT_DIR:
        Put(out.v, world.TransformPoint(V3(local.v)));
        Put(out.v + 3, Rotate(world, V3(local.v + 3)));
        return out;
    case CDP_ELLIPSOID: {
        Matrix44 shape;
        for (int i = 0; i < 16; ++i)
            shape.m[i] = local.v[i];
        // The shape's own matrix applies first, then the body's. The values after slot 15 stay as
        // copied from local.
        const Matrix44 combined = world.Multiply(shape);
        for (int i = 0; i < 16; ++i)
            out.v[i] = combined.m[i];
        return out;
    }
    case CDS_CYLINDER:
        return AxialToWorld(CDP_CYLINDER, local, world);
    case CDS_CAPSULE:
        return AxialToWorld(CDP_CAPSULE, local, world);
    case CDS_KIND14:
        return AxialToWorld(CDP_CYLINDER_14, local, world);
    case CDS_BOX: {
        const Vec3 axes[3] = {world.GetAxisX(), world.GetAxisY(), world.GetAxisZ()};
        PutOrientedBox(out, axes, world.GetTranslation(), local.v);
        return out;
    }
    // Stays axis-aligned: only the translation is used and the matrix' rotation has no effect.
    case CDS_AABOX:
        out = t_cd_primitive{};
        out.kind = CDP_AABOX;
        Put(out.v, world.GetTranslation());
        Put(out.v + 3, V3(local.v));
        return out;
    case CDS_INNER:
        return t_cd_primitive{};
    case CDS_SPHERE:
        out = t_cd_primitive{};
        out.kind = CDP_SPHERE;
        Put(out.v, world.GetTranslation());
        out.v[3] = local.v[0];
        return out;
    case CDS_TRIANGLE:
        out = t_cd_primitive{};
        out.kind = CDP_TRIANGLE;
        for (int i = 0; i < 3; ++i) {
            // The corners are pairs in the plane of the matrix' first and third axes: a pair (1,
            // 2) lands at the translation plus 1 times X plus 2 times Z.
            const Vec3 point = Vec3Add(world.GetTranslation(), Vec3Add(Vec3Scale(world.GetAxisX(), local.v[2 * i]),
                                                                       Vec3Scale(world.GetAxisZ(), local.v[2 * i + 1])));
            Put(out.v + 3 * i, point);
        }
        return out;
    case CDS_ELLIPSOID:
        out = t_cd_primitive{};
        out.kind = CDP_ELLIPSOID;
        for (int i = 0; i < 16; ++i)
            out.v[i] = world.m[i];
        // The matrix fills slots 0 to 15, so the three sizes follow from slot 16.
        Put(out.v + 16, V3(local.v));
        return out;
    default:
        return out;
    }
}

// Both arguments must be in the same space, so primitives go through CamPrimitiveToWorld first; a
// raw CDS_ record would answer 0 here. Other kinds, capsules and ellipsoids among them, also
// answer 0 and do not hold the camera back.
int CamConeOverlapsPrimitive(const t_view_cone& cone, const t_cd_primitive& primitive)
{
    switch (primitive.kind) {
    case CDP_CYLINDER:
    case CDP_SPHERE:
    case CDP_AABOX:
    case CDP_OBOX:
    case CDP_TRIANGLE:
        return ConeOverlapsConvex(cone, primitive);
    default:
        return 0;
    }
}

// The primitive cases of the shape trace. Boxes and triangles compare fractions by
// cross-multiplication and divide once; cylinders and capsules work in an axis frame built with
// one reciprocal of the axis length and one of the perpendicular's.
#include "quorv/shape/quorv_prim_trace.h"

#include "collide/prim_types.h"

#include <bit>
#include <cmath>

namespace {

// The record's data floats from word 1 on.
struct t_trace_data {
    const int32_t* words;
    // Word 0 is the record's code, so data[0] is word 1. The bit cast reads the stored bits as a
    // float without converting the integer.
    float operator[](int i) const { return std::bit_cast<float>(words[1 + i]); }
    Vec3 Point(int i) const { return Vec3((*this)[i], (*this)[i + 1], (*this)[i + 2]); }
};

Vec3 TraceStart(const t_shape_trace& state) { return Vec3(state.start[0], state.start[1], state.start[2]); }

// Solves a*t^2 + 2*b*t + k = 0, where the halved linear term removes the usual factors 2 and 4.
// With radius 1 at the origin, start (-2, 0, 0) and direction (4, 0, 0): a = 16, b = -8, k = 3,
// disc = 16, so t = (8 - 4) / 16 = 0.25, the point (-1, 0, 0).
float TraceSphere(const t_trace_data& data, const t_shape_trace& state)
{
    const Vec3& d = state.dir;
    const Vec3 m = Vec3Sub(TraceStart(state), data.Point(0));
    const float r = data[3];
    const float a = Vec3Dot(d, d), b = Vec3Dot(d, m), k = Vec3Dot(m, m) - r * r;
    // A segment of almost no length has no direction to solve for, and a is the divisor below.
    if (a <= kTraceEpsilon)
        return kTraceMiss;
    const float disc = b * b - a * k;
    if (disc < -kTraceEpsilon)
        return kTraceMiss;
    // A grazing line has one root in effect. It can be negative when the sphere lies behind the
    // start; the range check is the caller's.
    if (disc < kTraceEpsilon)
        return -b / a;
    const float q = std::sqrt(disc);
    const float t0 = -b - q;
    if (t0 >= 0.0f)
        return t0 / a;
    // The near root lies behind the start, so only the far one is left: the exit if the start is
    // inside, or a negative fraction if the whole sphere is behind.
    return state.one_sided ? kTraceMiss : (q - b) / a;
}

// Moves the segment into the box's frame, then finds the entry among the face planes the start
// lies outside of. Box axis i is column i of the record's 3x4 matrix, the centre is its fourth
// column, and the half extents follow from float 12.
float TraceObb(const t_trace_data& data, const t_shape_trace& state)
{
    const Vec3 from = Vec3Sub(TraceStart(state), Vec3(data[3], data[7], data[11]));
    float m[3], e[3], h[3];
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis(data[i], data[4 + i], data[8 + i]);
        m[i] = Vec3Dot(axis, from);
        e[i] = Vec3Dot(axis, state.dir);
        h[i] = data[12 + i];
    }
    // Candidate entry planes: distance, rate, axis.
    float dist[3], rate[3];
    int axis_of[3], count = 0;
    for (int i = 0; i < 3; ++i) {
        if (m[i] > h[i]) {
            // Outside this face and not moving towards it, the segment can never get between the
            // two planes of the axis.
            if (e[i] >= 0.0f)
                return kTraceMiss;
            dist[count] = m[i] - h[i];
            rate[count] = -e[i];
            axis_of[count++] = i;
        } else if (m[i] < -h[i]) {
            if (e[i] <= 0.0f)
                return kTraceMiss;
            dist[count] = -h[i] - m[i];
            rate[count] = e[i];
            axis_of[count++] = i;
        }
    }
    if (count == 0) {
        // The start is inside the box or on its surface: the exit, for a two-sided trace.
        if (state.one_sided)
            return kTraceMiss;
        float exit_dist[3], exit_rate[3];
        for (int i = 0; i < 3; ++i) {
            // The distance to the face the segment runs towards: -h when moving down the axis, +h
            // otherwise.
            exit_dist[i] = e[i] < 0.0f ? m[i] + h[i] : h[i] - m[i];
            exit_rate[i] = e[i] < 0.0f ? -e[i] : e[i];
        }
        int pick = 0;
        for (int i = 1; i < 3; ++i) {
            // Compares dist / rate without dividing. An axis with rate zero never replaces the
            // pick, as the right side is then 0 and the left isn't negative.
            if (exit_dist[i] * exit_rate[pick] < exit_rate[i] * exit_dist[pick])
                pick = i;
        }
        return exit_dist[pick] / exit_rate[pick];
    }
    // The latest entry plane (ties to the later axis).
    int pick = 0;
    // A box is entered only when the last of its outside planes is crossed. With distance 2 and
    // rate 4 against distance 3 and rate 4, the second wins: 0.75 is later than 0.5.
    for (int i = 1; i < count; ++i) {
        if (!(dist[i] * rate[pick] < dist[pick] * rate[i]))
            pick = i;
    }
    const float D = dist[pick], R = rate[pick];
    // The crossing point m + e * D / R has to lie within the other two extents; both sides are
    // multiplied by R, which is positive here. The negated comparison makes a NaN a miss.
    for (int j = 0; j < 3; ++j) {
        if (j != axis_of[pick] && !(std::fabs(m[j] * R + e[j] * D) <= h[j] * R))
            return kTraceMiss;
    }
    return D / R;
}

// The Möller-Trumbore test with u, v and t left multiplied by det, so that a rejected triangle
// costs no division. det is positive when the segment runs against the normal e1 x e2.
float TraceTriangle(const t_trace_data& data, const t_shape_trace& state)
{
    const Vec3& d = state.dir;
    const Vec3 v0 = data.Point(0);
    const Vec3 e1 = Vec3Sub(data.Point(3), v0), e2 = Vec3Sub(data.Point(6), v0);
    const Vec3 p = Vec3Cross(d, e2);
    const float det = Vec3Dot(e1, p);
    const Vec3 w = Vec3Sub(TraceStart(state), v0);
    const Vec3 q = Vec3Cross(w, e1);
    // For e1 = (1, 0, 0), e2 = (0, 1, 0), v0 at the origin, start (0.25, 0.25, 0.5) and direction
    // (0, 0, -1): det = 1, u = v = 0.25 and t = 0.5.
    if (det >= kTraceEpsilon) {
        const float u = Vec3Dot(w, p);
        if (u < 0.0f || u > det)
            return kTraceMiss;
        const float v = Vec3Dot(d, q);
        if (v < 0.0f || u + v > det)
            return kTraceMiss;
        return Vec3Dot(e2, q) / det;
    }
    // Seen from behind, det is negative and so are the scaled u and v of an inside point, which
    // turns each comparison round.
    if (det <= -kTraceEpsilon && !state.one_sided) {
        const float u = Vec3Dot(w, p);
        if (u > 0.0f || u < det)
            return kTraceMiss;
        const float v = Vec3Dot(d, q);
        if (v > 0.0f || u + v < det)
            return kTraceMiss;
        return Vec3Dot(e2, q) / det;
    }
    // Reached when the segment is nearly parallel to the plane, or when a one-sided trace meets
    // the back.
    return kTraceMiss;
}

// The wall is the parallelogram that the edge A-B sweeps when raised by H along y. Its normal n is
// horizontal, so the plane distance needs only x and z.
float TraceWall(const t_trace_data& data, const t_shape_trace& state)
{
    const Vec3& d = state.dir;
    const Vec3 s = TraceStart(state), A = data.Point(0), B = data.Point(3);
    const float H = data[6];
    const Vec3 E = Vec3Sub(B, A);
    const Vec3 n(-E.z, 0.0f, E.x);
    const float dn = Vec3Dot(d, n);
    // Flips the edge tests with the side the segment comes from, so one set of comparisons serves
    // both directions.
    const float sigma = dn > 0.0f ? -1.0f : 1.0f;
    if (state.one_sided && dn <= 0.0f)
        return kTraceWallMiss;
    const Vec3 u = Vec3Sub(s, A), w = Vec3Sub(s, B);
    const Vec3 C = Vec3Cross(E, d);
    const Vec3 top = Vec3Sub(w, Vec3(0.0f, H, 0.0f));
    // In order: inside the vertical edge at A, inside the one at B, above the bottom edge, below
    // the top edge, and not parallel to the wall. The last guards the division by dn, and the
    // negated forms turn a NaN into a miss.
    if (!(sigma * (d.z * u.x - d.x * u.z) <= 0.0f) || !(sigma * (d.x * w.z - d.z * w.x) <= 0.0f) ||
        !(sigma * Vec3Dot(C, u) >= 0.0f) || !(sigma * Vec3Dot(C, top) <= 0.0f) || !(std::fabs(dn) >= kTraceEpsilon))
        return kTraceWallMiss;
    return -Vec3Dot(u, n) / dn;
}

// The segment in the frame of a cylinder's or capsule's axis (u, v across it, w along it, origin
// at its middle).
struct t_axis_frame {
    float m_u, m_v, m_w;  // the start
    float e_u, e_v, e_w;  // the direction
    float hl, r;
    // Terms of the side's quadratic, which involves only the part across the axis: a2 is the
    // squared direction, rho2 the squared distance of the start from the axis, k = rho2 - r^2
    // (negative within the radius) and br the halved linear term.
    float a2, rho2, k, br;
};

// Fills *f for TraceCylinder and TraceCapsule. When the two axis points nearly coincide it returns
// false and leaves *f unset, so callers must stop there.
bool TraceAxisFrame(const t_trace_data& data, const t_shape_trace& state, t_axis_frame* f)
{
    const Vec3 A = data.Point(0), B = data.Point(3);
    const Vec3 E = Vec3Sub(B, A);
    const float L = Vec3Length(E);
    if (!(L >= kTraceEpsilon))
        return false;
    const Vec3 w = Vec3Scale(E, 1.0f / L);
    Vec3 u;
    // Drops the smaller of x and y before normalising. The square root can't be zero this way: if
    // y isn't larger than x and x is zero, the unit axis lies along z, which is kept.
    if (std::fabs(w.y) <= std::fabs(w.x))
        u = Vec3Scale(Vec3(-w.z, 0.0f, w.x), 1.0f / std::sqrt(w.z * w.z + w.x * w.x));
    else
        u = Vec3Scale(Vec3(0.0f, w.z, -w.y), 1.0f / std::sqrt(w.z * w.z + w.y * w.y));
    const Vec3 v = Vec3Cross(u, w);
    // Measuring from the middle puts the ends at +hl and -hl, so the code below can treat both by
    // symmetry.
    const Vec3 m = Vec3Sub(TraceStart(state), Vec3Scale(Vec3Add(A, B), 0.5f));
    const Vec3& d = state.dir;
    f->m_u = Vec3Dot(u, m);
    f->m_v = Vec3Dot(v, m);
    f->m_w = Vec3Dot(w, m);
    f->e_u = Vec3Dot(u, d);
    f->e_v = Vec3Dot(v, d);
    f->e_w = Vec3Dot(w, d);
    f->hl = L * 0.5f;
    f->r = data[6];
    f->a2 = f->e_u * f->e_u + f->e_v * f->e_v;
    f->rho2 = f->m_u * f->m_u + f->m_v * f->m_v;
    f->k = f->rho2 - f->r * f->r;
    f->br = f->e_u * f->m_u + f->e_v * f->m_v;
    return true;
}

// A flat cap at +hl (top) or -hl entered from outside.
float TraceCap(const t_axis_frame& f, bool top)
{
    // A cap can be entered only against its outward direction; this also keeps e_w away from zero
    // for the division.
    if (top ? f.e_w >= -kTraceEpsilon : f.e_w <= kTraceEpsilon)
        return kTraceMiss;
    const float tc = ((top ? f.hl : -f.hl) - f.m_w) / f.e_w;
    const float x = f.m_u + tc * f.e_u, y = f.m_v + tc * f.e_v;
    return x * x + y * y <= f.r * f.r ? tc : kTraceMiss;
}

float TraceCylinder(const t_trace_data& data, const t_shape_trace& state)
{
    t_axis_frame f;
    if (!TraceAxisFrame(data, state, &f))
        return kTraceMiss;
    // With almost no motion across the axis the side's quadratic would divide by about zero. The
    // distance from the axis stays as it is, so k alone decides whether the caps can be met.
    if (f.a2 <= kTraceEpsilon) {
        // Along the axis.
        if (f.k > 0.0f)
            return kTraceMiss;
        if (f.m_w > f.hl)
            return f.e_w < -kTraceEpsilon ? (f.hl - f.m_w) / f.e_w : kTraceMiss;
        if (f.m_w < -f.hl)
            return f.e_w > kTraceEpsilon ? (-f.hl - f.m_w) / f.e_w : kTraceMiss;
        if (state.one_sided)
            return kTraceMiss;
        return f.e_w > 0.0f ? (f.hl - f.m_w) / f.e_w : (-f.hl - f.m_w) / f.e_w;
    }
    const float disc = f.br * f.br - f.a2 * f.k;
    if (disc < -kTraceEpsilon)
        return kTraceMiss;
    if (disc < kTraceEpsilon) {
        // The tangent band: a hit only where the side is.
        const float t = -f.br / f.a2;
        // The line touches the infinite cylinder at one point, which counts only between the ends.
        return std::fabs(f.m_w + t * f.e_w) <= f.hl + kTraceEpsilon ? t : kTraceMiss;
    }
    const float q = std::sqrt(disc);
    const float t0 = -f.br - q;
    if (t0 >= 0.0f) {
        const float t = t0 / f.a2;
        const float z = f.m_w + t * f.e_w;
        if (std::fabs(z) <= f.hl + kTraceEpsilon)
            return t;
        // The side is reached beyond an end, so only that end's cap can still be the entry. With
        // hl = r = 1, start u = -3, w = 3 and direction u = 4, w = -3, the side is met at t = 0.5
        // where w = 1.5; the top cap then gives t = 2/3 at u = -1/3, a hit.
        return TraceCap(f, z > f.hl);
    }
    const float t = (q - f.br) / f.a2;
    // The side's near crossing lies behind the start, so from beyond an end the only way in is
    // that end's cap.
    if (f.m_w > f.hl)
        return TraceCap(f, true);
    if (f.m_w < -f.hl)
        return TraceCap(f, false);
    if (state.one_sided)
        return kTraceMiss;
    const float tc = f.e_w > 0.0f ? (f.hl - f.m_w) / f.e_w : (-f.hl - f.m_w) / f.e_w;
    return t > tc ? tc : t;
}

// The quadratic of the capsule's end sphere at zc (+hl or -hl).
struct t_end_sphere {
    float a, bs, ds;
};

// Unlike the side's quadratic this one includes the motion along the axis. For hl = 2, a start at
// m_w = 5 lies mz = 3 above the top sphere's centre. ds is the discriminant, bs the halved linear
// term.
t_end_sphere TraceEndSphere(const t_axis_frame& f, float zc)
{
    const float a = f.a2 + f.e_w * f.e_w;
    const float mz = f.m_w - zc;
    const float bs = f.br + f.e_w * mz;
    const float ks = f.rho2 + mz * mz - f.r * f.r;
    return {a, bs, bs * bs - a * ks};
}

float TraceSphereEntry(const t_axis_frame& f, float zc)
{
    const t_end_sphere s = TraceEndSphere(f, zc);
    if (s.a <= kTraceEpsilon || s.ds < -kTraceEpsilon)
        return kTraceMiss;
    if (s.ds < kTraceEpsilon)
        return -s.bs / s.a;
    // A negative near root means the start is inside the sphere or already past it, so there is no
    // entry ahead.
    const float near = -s.bs - std::sqrt(s.ds);
    return near >= 0.0f ? near / s.a : kTraceMiss;
}

// → whether the sphere has an exit, in *te.
bool TraceSphereExit(const t_axis_frame& f, float zc, float* te)
{
    const t_end_sphere s = TraceEndSphere(f, zc);
    if (s.a <= kTraceEpsilon || s.ds < -kTraceEpsilon)
        return false;
    if (s.ds < kTraceEpsilon) {
        *te = -s.bs / s.a;
        return true;
    }
    // The far root; if it is negative the whole sphere lies behind the start.
    const float far = std::sqrt(s.ds) - s.bs;
    if (!(far >= 0.0f))
        return false;
    *te = far / s.a;
    return true;
}

// Treats the capsule as a side between two end spheres: first the infinite cylinder around the
// axis, then the sphere at the end where the segment passes the side.
float TraceCapsule(const t_trace_data& data, const t_shape_trace& state)
{
    t_axis_frame f;
    if (!TraceAxisFrame(data, state, &f))
        return kTraceMiss;
    float fallback = kTraceNoTest;
    if (f.a2 > kTraceEpsilon) {
        const float disc = f.br * f.br - f.a2 * f.k;
        // Both end spheres lie within the infinite cylinder, so a line that misses it misses the
        // whole capsule.
        if (disc < -kTraceEpsilon)
            return kTraceMiss;
        if (disc < kTraceEpsilon) {
            // The tangent band: the side where it is, else the end sphere on that side.
            const float t = -f.br / f.a2;
            const float z = f.m_w + t * f.e_w;
            if (std::fabs(z) <= f.hl + kTraceEpsilon)
                return t;
            return TraceSphereEntry(f, z > f.hl ? f.hl : -f.hl);
        }
        const float q = std::sqrt(disc);
        const float t0 = -f.br - q;
        const float t = t0 >= 0.0f ? t0 / f.a2 : (q - f.br) / f.a2;
        if (t0 >= 0.0f) {
            const float z = f.m_w + t * f.e_w;
            if (std::fabs(z) <= f.hl + kTraceEpsilon)
                return t;
            // Entering the infinite cylinder beyond an end, the segment can reach the capsule only
            // through that end's sphere.
            return TraceSphereEntry(f, z > f.hl ? f.hl : -f.hl);
        }
        // The near side crossing is behind the start, so this is the far one, where the line
        // leaves the infinite cylinder.
        fallback = t;
    }
    const float abs_w = std::fabs(f.m_w);
    // Past an end the start is tested against that end's sphere. With hl = 2, r = 1 and a start
    // 0.5 from the axis, m_w = 2.5 gives 0.25 - 0.75 < 0, inside; m_w = 2.9 gives 0.81 - 0.75 > 0,
    // outside.
    const bool inside = abs_w <= f.hl + kTraceEpsilon || (abs_w - f.hl) * (abs_w - f.hl) + f.k < 0.0f;
    if (inside) {
        if (state.one_sided)
            return kTraceMiss;
        // The capsule is convex: the segment leaves it through the side where the side's exit lies
        // between the ends, else through the end sphere it runs towards.
        if (std::fabs(f.m_w + fallback * f.e_w) <= f.hl + kTraceEpsilon)
            return fallback;
        float te = 0.0f;
        if (TraceSphereExit(f, f.e_w > 0.0f ? f.hl : -f.hl, &te) && te >= 0.0f && te < fallback)
            return te;
        return fallback;
    }
    // The start is beyond an end here, so moving further out or level with it can't reach the
    // capsule.
    if ((f.m_w > 0.0f && f.e_w >= 0.0f) || (f.m_w < 0.0f && f.e_w <= 0.0f))
        return kTraceMiss;
    // Only a start heading back towards the middle is left: moving up it comes from below the
    // lower end, moving down from above the upper one.
    return TraceSphereEntry(f, f.e_w > 0.0f ? -f.hl : f.hl);
}

} // namespace

// Returns the hit as a fraction of state.dir, which is the full start-to-end vector and not a unit
// one, so 1 is the end point. The result isn't clamped and may be negative or above 1; callers
// have to apply their own range.
float TracePrimitive(const int32_t* record, const t_shape_trace& state)
{
    const t_trace_data data{record};
    // Dispatches on the kind within the code word; the data view only points into the record, so
    // the record has to outlive the call.
    switch (PrimCodeKind(record[0])) {
    case PRIM_CAPSULE:
        return TraceCapsule(data, state);
    case PRIM_CYLINDER:
        return TraceCylinder(data, state);
    case PRIM_SPHERE:
        return TraceSphere(data, state);
    case PRIM_OBB:
        return TraceObb(data, state);
    case PRIM_TRIANGLE:
        return TraceTriangle(data, state);
    case PRIM_WALL:
        return TraceWall(data, state);
    default:
        return kTraceNoTest;
    }
}

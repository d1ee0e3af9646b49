// The GJK property test's ground truth (gjk_truth.h).
#include "support/collide/gjk_truth.h"

#include "collide/prim_types.h"

#include <algorithm>
#include <cmath>

namespace collide_test {
namespace {

D3 Add(const D3& a, const D3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
D3 Sub(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 Scale(const D3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double Dot(const D3& a, const D3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double Length(const D3& a) { return std::sqrt(Dot(a, a)); }
// The index counts floats, not points, so the second point of a record is At(r, 3) and the third
// At(r, 6).
D3 At(const std::vector<float>& r, int i) { return {r[i], r[i + 1], r[i + 2]}; }
// Oriented records hold three rows of four floats, with the centre in r[3], r[7] and r[11]. Column
// i is therefore the solid's own axis i in world space, read with a stride of four.
D3 Column(const std::vector<float>& r, int i) { return {r[i], r[4 + i], r[8 + i]}; }

}  // namespace

// Returns a point of the solid that lies farthest along u. The direction need not be of unit
// length, because the round kinds divide by its length, but it must not be zero.
D3 t_shape::Support(const D3& u) const
{
    switch (kind) {
    case PRIM_SPHERE: return Add(At(r, 0), Scale(u, r[3] / Length(u)));
    case PRIM_CAPSULE: {
        const D3 p0 = At(r, 0), p1 = At(r, 3);
        // A capsule is a sphere swept along a segment, so the end farther along u is chosen first
        // and then moved out by the radius r[6].
        return Add(Dot(Sub(p1, p0), u) > 0 ? p1 : p0, Scale(u, r[6] / Length(u)));
    }
    case PRIM_CYLINDER:
    case PRIM_CONE: {
        const D3 p0 = At(r, 0), p1 = At(r, 3), a = Sub(p1, p0);
        const D3 axis = Scale(a, 1.0 / Length(a));
        // The part of u across the axis points at the farthest spot of the rim. When u runs along
        // the axis this part vanishes, and the centre of the disc is used instead of dividing by
        // zero; it reaches just as far along u.
        const D3 q = Sub(u, Scale(axis, Dot(u, axis)));
        const double ql = Length(q);
        const D3 radial = ql > 1e-12 ? Scale(q, r[6] / ql) : D3{0, 0, 0};
        // The base of radius r[6] is at p0 and the apex at p1, so only the apex and the base rim
        // can be extreme.
        if (kind == PRIM_CONE) {
            const D3 rim = Add(p0, radial);
            return Dot(p1, u) > Dot(rim, u) ? p1 : rim;
        }
        return Add(Dot(a, u) >= 0 ? p1 : p0, radial);
    }
    case PRIM_AABB: {
        D3 p;
        // r[0] to r[2] are the centre and r[3] to r[5] the half sizes.
        for (int i = 0; i < 3; ++i)
            p[i] = r[i] + (u[i] > 0 ? r[3 + i] : -r[3 + i]);
        return p;
    }
    case PRIM_OBB: {
        D3 p = {r[3], r[7], r[11]};
        for (int i = 0; i < 3; ++i)
            p = Add(p, Scale(Column(r, i), Dot(Column(r, i), u) > 0 ? r[12 + i] : -r[12 + i]));
        return p;
    }
    case PRIM_ELLIPSOID: {
        D3 p = {r[3], r[7], r[11]};
        // Each axis contributes its half size squared times u's component on it, divided by the
        // root of the summed squares. With half sizes 2, 1, 1 on the world axes and u = (1, 0, 0),
        // norm is 4 and the offset along x is 4 / 2 = 2, the half size itself.
        double norm = 0;
        for (int i = 0; i < 3; ++i)
            norm += std::pow(r[12 + i] * Dot(Column(r, i), u), 2);
        for (int i = 0; i < 3; ++i)
            p = Add(p, Scale(Column(r, i), r[12 + i] * r[12 + i] * Dot(Column(r, i), u) / std::sqrt(norm)));
        return p;
    }
    default: {  // triangle
        D3 best = At(r, 0);
        for (int k = 1; k < 3; ++k) {
            if (Dot(At(r, 3 * k), u) > Dot(best, u))
                best = At(r, 3 * k);
        }
        return best;
    }
    }
}

bool t_shape::Inside(const D3& p) const
{
    switch (kind) {
    case PRIM_SPHERE: return Length(Sub(p, At(r, 0))) <= r[3];
    case PRIM_CAPSULE: {
        const D3 p0 = At(r, 0), a = Sub(At(r, 3), p0);
        // The clamp keeps the nearest axis point on the segment, which gives the capsule its round
        // ends. The two ends must differ, or the division has no value.
        const double t = std::clamp(Dot(Sub(p, p0), a) / Dot(a, a), 0.0, 1.0);
        return Length(Sub(p, Add(p0, Scale(a, t)))) <= r[6];
    }
    case PRIM_CYLINDER:
    case PRIM_CONE: {
        const D3 p0 = At(r, 0), a = Sub(At(r, 3), p0);
        const double len = Length(a), s = Dot(Sub(p, p0), a) / len;
        if (s < 0 || s > len)
            return false;
        const double radial = Length(Sub(Sub(p, p0), Scale(a, s / len)));
        // The cone's radius falls linearly from r[6] at p0 to zero at p1: with radius 1 and length
        // 2, a point 0.5 along the axis may be 0.75 away from it.
        return radial <= (kind == PRIM_CONE ? r[6] * (1 - s / len) : r[6]);
    }
    case PRIM_AABB:
        for (int i = 0; i < 3; ++i) {
            if (std::fabs(p[i] - r[i]) > r[3 + i])
                return false;
        }
        return true;
    case PRIM_OBB:
    case PRIM_ELLIPSOID: {
        const D3 s = Sub(p, D3{r[3], r[7], r[11]});
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            // The coordinate is a fraction of the half size. A box limits each one to 1 and an
            // ellipsoid limits the sum of their squares: (0.8, 0.8, 0) is inside the box, but its
            // sum of 1.28 puts it outside the ellipsoid.
            const double local = Dot(Column(r, i), s) / r[12 + i];
            if (kind == PRIM_OBB && std::fabs(local) > 1)
                return false;
            sum += local * local;
        }
        return kind == PRIM_OBB || sum <= 1;
    }
    default: return false;  // a triangle has no inside; its samples lie on it
    }
}

// The solids are convex, so when the six neighbours are inside, the octahedron they span is too.
// The ball that fits in it has radius margin / sqrt(3), about 0.058 for a margin of 0.1.
bool t_shape::Deep(const D3& p, double margin) const
{
    if (!Inside(p))
        return false;
    for (int i = 0; i < 6; ++i) {
        D3 q = p;
        q[i % 3] += i < 3 ? margin : -margin;
        if (!Inside(q))
            return false;
    }
    return true;
}

std::vector<D3> t_shape::Samples(std::mt19937& random) const
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<D3> points;
    if (kind == PRIM_TRIANGLE) {
        for (int i = 0; i < 600; ++i) {
            double a = unit(random), b = unit(random);
            // A pair beyond the diagonal lies in the other half of the parallelogram and is
            // mirrored back, so (0.7, 0.6) becomes (0.3, 0.4) and the points stay evenly spread.
            if (a + b > 1)
                a = 1 - a, b = 1 - b;
            const D3 e1 = Sub(At(r, 3), At(r, 0)), e2 = Sub(At(r, 6), At(r, 0));
            points.push_back(Add(At(r, 0), Add(Scale(e1, a), Scale(e2, b))));
        }
        return points;
    }
    // The support points along the six axis directions give the tight bounding box from which
    // candidates are drawn.
    D3 lo, hi;
    for (int i = 0; i < 3; ++i) {
        D3 e = {0, 0, 0};
        e[i] = 1;
        hi[i] = Support(e)[i];
        e[i] = -1;
        lo[i] = Support(e)[i];
    }
    // Candidates outside the solid are thrown away. The limit on tries ends the loop for a solid
    // that fills little of its box, so fewer than 600 points may come back.
    for (int tries = 0; tries < 40000 && points.size() < 600; ++tries) {
        const D3 p = {lo[0] + unit(random) * (hi[0] - lo[0]), lo[1] + unit(random) * (hi[1] - lo[1]),
                      lo[2] + unit(random) * (hi[2] - lo[2])};
        if (Inside(p))
            points.push_back(p);
    }
    return points;
}

double LargestGap(const t_shape& a, const t_shape& b)
{
    // A's lowest point along u is its support in the opposite direction. The direction is
    // normalised so that the gap is a length: for unit spheres at x = 3 (A) and x = 0 (B), u = (1,
    // 0, 0) gives 2 - 1 = 1. Overlapping solids give negative values.
    auto gap = [&](D3 u) {
        u = Scale(u, 1.0 / Length(u));
        return Dot(a.Support(Scale(u, -1)), u) - Dot(b.Support(u), u);
    };
    D3 best_u = {1, 0, 0};
    double best = gap(best_u);
    const int count = 600;
    for (int i = 0; i < count; ++i) {
        // The half offset puts each z in the middle of its strip, so it never reaches 1 or -1 and
        // rho stays above zero.
        const double z = 1 - 2 * (i + 0.5) / count, rho = std::sqrt(1 - z * z), phi = i * 2.399963229728653;
        const D3 u = {rho * std::cos(phi), rho * std::sin(phi), z};
        const double g = gap(u);
        if (g > best)
            best = g, best_u = u;
    }
    // Climbs from the best sampled direction along the six axis steps, halving the step once none
    // of them helps. Only a strictly larger gap is accepted, so the inner loop ends. Every value
    // tried is the gap of a real direction, so apart from rounding the result cannot exceed the
    // true maximum.
    for (double step = 0.05; step > 1e-5; step *= 0.5) {
        bool moved = true;
        while (moved) {
            moved = false;
            for (int k = 0; k < 6; ++k) {
                D3 u = best_u;
                u[k % 3] += k < 3 ? step : -step;
                const double g = gap(u);
                if (g > best)
                    best = g, best_u = Scale(u, 1.0 / Length(u)), moved = true;
            }
        }
    }
    return best;
}

t_shape RandomShape(int kind, std::mt19937& random)
{
    std::uniform_real_distribution<float> place(-1.2f, 1.2f), size(0.3f, 1.0f), unit(-1.0f, 1.0f);
    // Braced lists and comma expressions are evaluated from left to right, so the order of the
    // draws is fixed; reordering them changes the shapes a seed produces.
    const D3 c = {place(random), place(random), place(random)};
    auto offset = [&] {
        // Short vectors are drawn again, so the division is well behaved. The result is 0.45 to
        // 1.5 long, which keeps the axes of capsules, cylinders and cones from collapsing.
        D3 d;
        do
            d = {unit(random), unit(random), unit(random)};
        while (Length(d) < 0.3);
        return Scale(d, size(random) * 1.5 / Length(d));
    };
    t_shape shape{kind, {}};
    auto push = [&](const D3& p) {
        for (double v : p)
            shape.r.push_back(float(v));
    };
    switch (kind) {
    case PRIM_SPHERE: push(c), shape.r.push_back(size(random)); break;
    case PRIM_CAPSULE: push(c), push(Add(c, offset())), shape.r.push_back(size(random) * 0.6f); break;
    case PRIM_CYLINDER:
    case PRIM_CONE: push(c), push(Add(c, offset())), shape.r.push_back(size(random)); break;
    case PRIM_AABB: push(c), push({size(random), size(random), size(random)}); break;
    case PRIM_TRIANGLE: push(c), push(Add(c, offset())), push(Add(c, offset())); break;
    default: {  // oriented box or ellipsoid: a random rotation from a unit quaternion
        double q[4] = {unit(random), unit(random), unit(random), unit(random)};
        // The matrix below is a rotation only for a quaternion of length one.
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (double& v : q)
            v /= n;
        const double w = q[0], x = q[1], y = q[2], z = q[3];
        const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                                {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                                {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
        // Writes each matrix row followed by one centre coordinate, the layout Column and the
        // centre reads expect. The half sizes follow at r[12], and a zero fills the record to 16
        // floats.
        for (int i = 0; i < 3; ++i)
            shape.r.insert(shape.r.end(), {float(m[i][0]), float(m[i][1]), float(m[i][2]), float(c[i])});
        shape.r.insert(shape.r.end(), {size(random), size(random), size(random), 0.0f});
    }
    }
    return shape;
}

}  // namespace collide_test

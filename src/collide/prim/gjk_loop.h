// The GJK overlap iteration over two inline support mappings (gjk_support.h),
// instantiated once per ordered pair of kinds by CORVANE_GJK_PAIR in gjk.cpp,
// gjk_obb_cylinder.cpp and gjk_capsule_cone.cpp (split so that no one file
// compiles every instantiation). All state is local.
#pragma once

#include "collide/prim/gjk_support.h"

#include <cstring>

namespace gjk {

constexpr int kMaxPasses = 1000;

// The simplex of one call: points W of A - B and, when a witness is asked, the support points
// of A and B (relative to their reference points) that made them; W[i] = c + A[i] - B[i].
template <bool kKeepSupports>
struct t_simplex {
    Vec3 w[4];
    Vec3 a[4];
    Vec3 b[4];
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int count = 0;

    void Store(const Vec3& point, const Vec3& from_a, const Vec3& from_b)
    {
        w[count] = point;
        if constexpr (kKeepSupports) {
            a[count] = from_a;
            b[count] = from_b;
        }
    }
    // Drops slot m: the last point moves into its place.
    void Drop(int m)
    {
        --count;
        w[m] = w[count];
        if constexpr (kKeepSupports) {
            a[m] = a[count];
            b[m] = b[count];
        }
    }
    // The unnormalised barycentric weights of the origin's projection onto the affine hull of
    // the 2, 3 or 4 points; they sum to the Gram determinant of the edges from W[0].
    void ComputeWeights()
    {
        if (count == 2) {
            weight[0] = Vec3Dot(Vec3Sub(w[1], w[0]), w[1]);
            weight[1] = Vec3Dot(Vec3Sub(w[0], w[1]), w[0]);
            return;
        }
        Vec3 e[4];
        for (int i = 1; i < count; ++i)
            e[i] = Vec3Sub(w[i], w[0]);
        if (count == 3) {
            const float p10 = Vec3Dot(e[1], w[0]), p11 = Vec3Dot(e[1], w[1]), p12 = Vec3Dot(e[1], w[2]);
            const float p20 = Vec3Dot(e[2], w[0]), p21 = Vec3Dot(e[2], w[1]), p22 = Vec3Dot(e[2], w[2]);
            weight[0] = p11 * p22 - p12 * p21;
            weight[1] = p20 * p12 - p10 * p22;
            weight[2] = p10 * p21 - p20 * p11;
            return;
        }
        float m[3][4];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j)
                m[i][j] = Vec3Dot(e[i + 1], w[j]);
        }
        // Weight j is the minor of m without column j, negated for odd j.
        weight[0] = Minor(m, 1, 2, 3);
        weight[1] = -Minor(m, 0, 2, 3);
        weight[2] = Minor(m, 0, 1, 3);
        weight[3] = -Minor(m, 0, 1, 2);
    }
    // The determinant of columns c0, c1, c2 of m, expanded along its first row.
    static float Minor(const float (&m)[3][4], int c0, int c1, int c2)
    {
        return m[0][c0] * (m[1][c1] * m[2][c2] - m[1][c2] * m[2][c1]) -
               m[0][c1] * (m[1][c0] * m[2][c2] - m[1][c2] * m[2][c0]) +
               m[0][c2] * (m[1][c0] * m[2][c1] - m[1][c1] * m[2][c0]);
    }
    // The sum of the weights of the 2, 3 or 4 slots in use, added in slot order.
    float WeightSum() const
    {
        float sum = 0.0f + weight[0] + weight[1];
        if (count > 2)
            sum += weight[2];
        if (count > 3)
            sum += weight[3];
        return sum;
    }
    // Drops points with negative weights until none is left (kDropNan: also a weight that is not
    // a number, found before any negative one). A lone point needs no weight.
    template <bool kDropNan>
    void Reduce()
    {
        while (count >= 2) {
            ComputeWeights();
            if (WeightSum() < 0.0f) {
                for (int i = 0; i < count; ++i)
                    weight[i] = -weight[i];
            }
            int smallest = 0;
            for (int i = 1; i < count; ++i) {
                if (weight[i] < weight[smallest])
                    smallest = i;
            }
            if constexpr (kDropNan) {
                for (int i = count - 1; i >= 0; --i) {
                    if (weight[i] != weight[i])
                        smallest = i;
                }
                if (!(weight[smallest] >= 0.0f)) {
                    Drop(smallest);
                    continue;
                }
            } else if (weight[smallest] < 0.0f) {
                Drop(smallest);
                continue;
            }
            return;
        }
    }
    // The weighted sum over the slots in use of the points in `points`.
    Vec3 Weighted(const Vec3* points) const
    {
        Vec3 sum;
        for (int i = 0; i < count; ++i)
            sum = Vec3Add(sum, Vec3Scale(points[i], weight[i]));
        return sum;
    }
};

// The witness of an overlap: the points of A and B that the final simplex stands for.
template <bool kKeepSupports>
void WriteWitness(const t_simplex<kKeepSupports>& simplex, const Vec3& ref_a, const Vec3& ref_b, float* witness)
{
    Vec3 on_a = ref_a, on_b = ref_b;
    const int n = simplex.count;
    const float sum = n >= 2 ? simplex.WeightSum() : 0.0f;
    if (n == 1 || (n == 4 && sum <= kTolerance)) {
        on_a = Vec3Add(ref_a, simplex.a[0]);
        on_b = Vec3Add(ref_b, simplex.b[0]);
    } else if (n >= 2) {
        const Vec3 wa = simplex.Weighted(simplex.a), wb = simplex.Weighted(simplex.b);
        on_a = Vec3Add(ref_a, Vec3(wa.x / sum, wa.y / sum, wa.z / sum));
        on_b = Vec3Add(ref_b, Vec3(wb.x / sum, wb.y / sum, wb.z / sum));
    }
    const float out[6] = {on_a.x, on_a.y, on_a.z, on_b.x, on_b.y, on_b.z};
    std::memcpy(witness, out, sizeof(out));
}

// d = d / |d| by the fast reciprocal square root; the estimate v follows as -d.
inline void MakeUnit(Vec3& d, Vec3& v)
{
    d = Vec3Scale(d, FastInvSqrt2(Vec3LengthSq(d)));
    v = Vec3Negate(d);
}

// kDropNan: a weight that is not a number drops its point (the ellipsoid members' rule).
template <typename TA, typename TB, bool kDropNan, bool kKeepSupports>
int Iterate(const TA& shape_a, const TB& shape_b, const float* start, float* witness, float* simplex_out)
{
    const Vec3 ref_a = shape_a.Reference(), ref_b = shape_b.Reference();
    const Vec3 c = Vec3Sub(ref_a, ref_b);
    Vec3 v = start ? PrimPoint(start) : c;
    t_simplex<kKeepSupports> simplex;
    float delta = Vec3LengthSq(v), eps = kTolerance;
    int passes = 0;
    bool enclosed = delta <= kTolerance;
    while (!enclosed && passes < kMaxPasses) {
        Vec3 d = Vec3Negate(v);
        if constexpr (TA::kUnitDirection)
            MakeUnit(d, v);
        const Vec3 a = shape_a.Support(d);
        if constexpr (!TA::kUnitDirection && TB::kUnitDirection)
            MakeUnit(d, v);
        const Vec3 b = shape_b.Support(Vec3Negate(d));
        const Vec3 w = Vec3Sub(Vec3Add(c, a), b);
        simplex.Store(w, a, b);
        if (Vec3Dot(w, v) > 0.0f)
            return 0;
        ++simplex.count;
        simplex.template Reduce<kDropNan>();
        if (simplex.count == 4) {
            enclosed = true;
            break;
        }
        float sigma = 1.0f;
        if (simplex.count == 1) {
            v = simplex.w[0];
        } else {
            v = simplex.Weighted(simplex.w);
            sigma = simplex.WeightSum();
        }
        const float delta_new = Vec3LengthSq(v), eps_new = kTolerance * (sigma * sigma);
        if (passes > 0 && delta * eps_new <= eps * delta_new)
            return 0;
        ++passes;
        delta = delta_new;
        eps = eps_new;
        if (delta_new <= eps_new)
            break;
    }
    if (passes == kMaxPasses) {
        // The cap: no simplex output; the witness falls back to the reference points.
        if (witness)
            WriteWitness(t_simplex<kKeepSupports>(), ref_a, ref_b, witness);
        return 1;
    }
    if (witness)
        WriteWitness(simplex, ref_a, ref_b, witness);
    if (simplex_out) {
        for (int i = 0; i < 4; ++i) {
            const float point[3] = {simplex.w[i].x, simplex.w[i].y, simplex.w[i].z};
            std::memcpy(simplex_out + 3 * i, point, sizeof(point));
        }
    }
    return 1;
}

// A member of the family: kinds A and B in this order, both records valid, supports kept only
// when a witness is asked.
template <typename TA, typename TB, bool kDropNan = false>
int Overlap(const float* a, const float* b, const float* start, float* witness, float* simplex)
{
    const TA shape_a(a);
    const TB shape_b(b);
    if (!shape_a.Valid() || !shape_b.Valid())
        return 0;
    if (witness)
        return Iterate<TA, TB, kDropNan, true>(shape_a, shape_b, start, witness, simplex);
    return Iterate<TA, TB, kDropNan, false>(shape_a, shape_b, start, witness, simplex);
}

}  // namespace gjk

// Defines the member `name` of the family (gjk.h) for the kinds (and kDropNan) in the arguments.
#define CORVANE_GJK_PAIR(name, ...)                                                          \
    int name(const float* a, const float* b, const float* start, float* witness, float* simplex) \
    {                                                                                        \
        return gjk::Overlap<__VA_ARGS__>(a, b, start, witness, simplex);                     \
    }

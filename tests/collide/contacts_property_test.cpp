// For random pairs of every filled cell of the contact table: contacts only where
// the pair overlaps, and every set valid. The ellipsoid against a triangle, a wall,
// a box or a cylinder has no overlap routine: dense sampling of the other solid in
// the ellipsoid's unit-sphere space decides there, away from the touching band.
#include "collide/contact/contacts.h"
#include "collide/prim/gjk.h"
#include "collide/prim/prim_read.h"
#include "prim_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace {

using t_record = std::array<float, 16>;

// All records draw from one seeded generator, so each pose depends on the draws before it. Adding
// a kind or changing a pair count changes the later poses.
struct CRandomRecords {
    std::mt19937 random{6701};
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); }
    void Point(float* out)
    {
        for (int i = 0; i < 3; ++i)
            out[i] = Uniform(-1.5f, 1.5f);
    }
    // Fills the layout of the given kind and leaves the unused floats at 0. Sizes have a lower
    // bound above 0, so no radius or half extent vanishes. An unlisted kind yields a record of
    // zeros.
    t_record Make(int kind)
    {
        t_record r{};
        switch (kind) {
        case PRIM_SPHERE: Point(r.data()), r[3] = Uniform(0.2f, 1); break;
        case PRIM_CAPSULE:
        case PRIM_CYLINDER:
        case PRIM_CONE: Point(r.data()), Point(r.data() + 3), r[6] = Uniform(0.2f, 0.8f); break;
        case PRIM_AABB: Point(r.data()), r[3] = Uniform(0.2f, 1), r[4] = Uniform(0.2f, 1), r[5] = Uniform(0.2f, 1); break;
        case PRIM_TRIANGLE: Point(r.data()), Point(r.data() + 3), Point(r.data() + 6); break;
        case PRIM_WALL: Point(r.data()), Point(r.data() + 3), r[6] = Uniform(0.5f, 2); break;
        case PRIM_OBB:
        case PRIM_ELLIPSOID:
            // The order in which the arguments are evaluated is up to the compiler, so the same
            // seed can give other boxes elsewhere. The checks must hold for whatever pose comes
            // out.
            r = Box(Uniform(-3, 3), Uniform(-3, 3), Uniform(-3, 3), Uniform(-1.5f, 1.5f), Uniform(-1.5f, 1.5f),
                    Uniform(-1.5f, 1.5f), Uniform(0.4f, 1.2f), Uniform(0.4f, 1.2f), Uniform(0.4f, 1.2f));
            break;
        default: break;
        }
        return r;
    }
};

// The squared unit-sphere norm of world point p for the ellipsoid e.
float UnitNormSq(const t_record& e, const Vec3& p)
{
    // The offset is measured along each axis of the ellipsoid and divided by the radius there. A
    // sum below 1 is inside and 1 is on the surface: 0.25 along an axis of radius 0.5 adds 0.25.
    const Vec3 d = Vec3Sub(p, MatrixTranslation(e.data()));
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        const float u = Vec3Dot(MatrixColumn(e.data(), i), d) / e[12 + i];
        sum += u * u;
    }
    return sum;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) { return Vec3Add(a, Vec3Scale(Vec3Sub(b, a), t)); }

// The smallest unit-sphere norm over a dense sample of the second primitive.
float SampledMin(const t_record& e, int kind, const t_record& b)
{
    // The value returned is squared, like the norm it is taken from. Each sample lies in the other
    // solid, so the result can be above the true minimum but, apart from rounding, not below it.
    float best = 1e30f;
    const auto take = [&](const Vec3& p) { best = std::fmin(best, UnitNormSq(e, p)); };
    constexpr int n = 48;
    if (kind == PRIM_TRIANGLE || kind == PRIM_WALL) {
        const Vec3 p0 = PrimPoint(b.data()), p1 = PrimPoint(b.data() + 3);
        for (int i = 0; i <= n; ++i) {
            for (int j = 0; j <= n; ++j) {
                const float s = float(i) / n, t = float(j) / n;
                // The wall is the segment p0 to p1 swept upward in y by its height. For the
                // triangle, s and t weight the two edges from p0, and s + t <= 1 drops the half of
                // the grid outside it.
                if (kind == PRIM_WALL)
                    take(Vec3Add(Lerp(p0, p1, s), Vec3(0, t * b[6], 0)));
                else if (s + t <= 1.0f)
                    take(Vec3Add(p0, Vec3Add(Vec3Scale(Vec3Sub(p1, p0), s),
                                             Vec3Scale(Vec3Sub(PrimPoint(b.data() + 6), p0), t))));
            }
        }
        return best;
    }
    // 21 steps on each of three axes give 9261 points, including the faces and the middle of the
    // solid.
    constexpr int m = 20;
    for (int i = 0; i <= m; ++i) {
        for (int j = 0; j <= m; ++j) {
            for (int k = 0; k <= m; ++k) {
                const float s = float(i) / m, t = float(j) / m, w = float(k) / m;
                if (kind == PRIM_OBB) {
                    Vec3 p = MatrixTranslation(b.data());
                    // Maps 0..1 to -1..1, so that a step of 0 or 1 lands on a face and 0.5 on the
                    // centre.
                    const float l[3] = {2 * s - 1, 2 * t - 1, 2 * w - 1};
                    for (int x = 0; x < 3; ++x)
                        p = Vec3Add(p, Vec3Scale(MatrixColumn(b.data(), x), l[x] * b[12 + x]));
                    take(p);
                } else {  // cylinder: axial s, radial t, angle w
                    const Vec3 p0 = PrimPoint(b.data()), p1 = PrimPoint(b.data() + 3);
                    const Vec3 axis = Vec3GetNormalized(Vec3Sub(p1, p0));
                    // Crossing the axis with a nearly parallel vector would give almost no length
                    // to normalize, so y replaces x once the axis is within 0.9 of x.
                    Vec3 side = Vec3Cross(axis, std::fabs(axis.x) < 0.9f ? Vec3(1, 0, 0) : Vec3(0, 1, 0));
                    side = Vec3GetNormalized(side);
                    const Vec3 up = Vec3Cross(axis, side);
                    const float angle = w * 6.2831853f, radius = t * b[6];
                    take(Vec3Add(Lerp(p0, p1, s), Vec3Add(Vec3Scale(side, radius * std::cos(angle)),
                                                          Vec3Scale(up, radius * std::sin(angle)))));
                }
            }
        }
    }
    return best;
}

// The overlap oracle of a cell with a routine: CollideOverlap where it has one, else the GJK member.
int Overlap(int ka, const t_record& a, int kb, const t_record& b)
{
    // The GJK outputs are not needed, only the answer, hence the null pointers. The pairs are
    // matched in this order only; the swapped order goes to CollideOverlap.
    if (ka == PRIM_SPHERE && kb == PRIM_ELLIPSOID)
        return GjkSphereEllipsoid(a.data(), b.data(), nullptr, nullptr, nullptr);
    if (ka == PRIM_ELLIPSOID && kb == PRIM_CAPSULE)
        return GjkEllipsoidCapsule(a.data(), b.data(), nullptr, nullptr, nullptr);
    if (ka == PRIM_ELLIPSOID && kb == PRIM_CONE)
        return GjkEllipsoidCone(a.data(), b.data(), nullptr, nullptr, nullptr);
    return CollideOverlap(ka, a.data(), kb, b.data());
}

// These are the cells judged by SampledMin instead of Overlap, and only with the ellipsoid as the
// first primitive.
bool Sampled(int ka, int kb)
{
    return ka == PRIM_ELLIPSOID &&
           (kb == PRIM_TRIANGLE || kb == PRIM_WALL || kb == PRIM_OBB || kb == PRIM_CYLINDER);
}

TEST(ContactsProperty, ContactsOnlyWhereThePairOverlaps)
{
    CRandomRecords records;
    for (int ka = 0; ka < kContactKinds; ++ka) {
        for (int kb = 0; kb < kContactKinds; ++kb) {
            const ContactGenerator g = g_contactGenerators[ka][kb];
            // An empty cell and one that holds NoContacts both have nothing to check.
            if (!g || g == NoContacts)
                continue;
            SCOPED_TRACE(testing::Message() << "cell " << ka << ", " << kb);
            // Sampled cells get fewer pairs because each one may cost thousands of point
            // evaluations.
            const int pairs = Sampled(ka, kb) ? 150 : 400;
            int made = 0;
            for (int i = 0; i < pairs; ++i) {
                const t_record a = records.Make(ka), b = records.Make(kb);
                CollisionContact contacts[16];
                const int count = CollideContacts(ka, a.data(), kb, b.data(), contacts, 16);
                made += count > 0;
                if (count > 0) {
                    ASSERT_TRUE(ValidateContacts(contacts, count)) << i;
                }
                // The check runs one way: contacts require overlap, but an overlapping pair
                // without contacts is accepted here.
                if (!Sampled(ka, kb)) {
                    if (count > 0) {
                        ASSERT_EQ(Overlap(ka, a, kb, b), 1) << i;
                    }
                    continue;
                }
                const float nearest = SampledMin(a, kb, b);
                // A sample clearly inside the ellipsoid proves the overlap, so exactly one contact
                // is required.
                if (nearest < 1.0f - 1e-3f) {
                    ASSERT_EQ(count, 1) << i << " sampled " << nearest;
                }
                // The grid can miss the nearest point, so a contact is accepted up to a squared
                // norm of 1.15, about 1.07 radii. Between 0.999 and 1.15 either answer passes.
                if (count > 0) {
                    ASSERT_LT(nearest, 1.15f) << i;
                }
            }
            EXPECT_GT(made, 0);  // the poses reach the contact path
        }
    }
}

}  // namespace

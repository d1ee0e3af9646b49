// The thin casts of single records, a table per kind: starts inside closed solids report the
// exit; the tangent band; triangles and walls from either side; the records about the body's
// origin (cylinder and capsule up the z axis, boxes, spheres, cones, axis-aligned ellipsoids cast
// with all three radii); misses and kinds without a test.
#include "quorv/trace/quorv_ray_cast.h"

#include "collide/prim_types.h"
#include "quorv/shape/quorv_prim_trace.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

// Builds a record as one array of 32-bit words: the code word first, then the floats stored by
// their bits, not converted to integers, then two zero words. The casts take a bare pointer with
// no length, so the floats given must cover what the code's kind reads.
std::vector<int32_t> Record(int32_t code, std::vector<float> floats)
{
    std::vector<int32_t> words{PrimCodeWord(code, 2)};
    for (float f : floats)
        words.push_back(std::bit_cast<int32_t>(f));
    words.push_back(0);
    words.push_back(0);
    return words;
}

// The expected t is a fraction of the vector d, not a distance: the sphere of radius 2 left from
// its centre along (4, 0, 0) gives 2 / 4 = 0.5. The end of the cast is therefore s + d, at t = 1.
TEST(QuorvRayCast, ThinCastsByKind)
{
    struct t_case {
        const char* name;
        std::vector<int32_t> record;
        Vec3 s, d;
        float t;  // negative: a miss
    };
    // Three rows of a turned frame, each closed by one coordinate of the centre, then the three
    // radii: here unturned, centred at (1, 0, 0), with radii 2, 1, 1. The surface crosses the x
    // axis at -1 and 3, so from x = -5 along 10 the hit is at 4 / 10 = 0.4.
    const std::vector<float> obb_frame = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 2, 1, 1, 0};
    // The bare records stand on z = 0 and do not straddle it: {4, 1} is a cylinder from z = 0 to
    // 4, so from z = 10 down 20 the cap is met at 6 / 20 = 0.3, while the capsule's end sphere
    // reaches z = 5 and gives 0.25. The cone {4, 2} has radius 2 at its base and narrows to
    // nothing at z = 4; at z = 2 its radius is 1, so from x = 5 along -10 the side is met at 0.4.
    const t_case cases[] = {
        {"sphere from inside", Record(PRIM_SPHERE, {0, 0, 0, 2}), {0, 0, 0}, {4, 0, 0}, 0.5f},
        {"sphere tangent", Record(PRIM_SPHERE, {0, 0, 0, 2}), {-5, 2, 0}, {10, 0, 0}, 0.5f},
        {"sphere missed", Record(PRIM_SPHERE, {0, 0, 0, 2}), {-5, 3, 0}, {10, 0, 0}, -1.0f},
        {"ellipsoid from inside", Record(PRIM_ELLIPSOID, obb_frame), {1, 0, 0}, {4, 0, 0}, 0.5f},
        {"ellipsoid from outside", Record(PRIM_ELLIPSOID, obb_frame), {-5, 0, 0}, {10, 0, 0}, 0.4f},
        {"axis-aligned ellipsoid, all radii", Record(46, {1, 2, 4}), {0, 10, 0}, {0, -20, 0}, 0.4f},
        {"aligned box from inside", Record(PRIM_AABB, {0, 0, 0, 1, 2, 3}), {0, 0, 0}, {0, 0, 10}, 0.3f},
        {"box record", Record(34, {1, 1, 1}), {-3, 0, 0}, {6, 0, 0}, 1.0f / 3.0f},
        {"box record beside", Record(35, {1, 1, 1}), {-3, 1.5f, 0}, {6, 0, 0}, -1.0f},
        {"sphere record", Record(37, {1}), {0, -3, 0}, {0, 6, 0}, 1.0f / 3.0f},
        {"cylinder record, top cap", Record(32, {4, 1}), {0, 0, 10}, {0, 0, -20}, 0.3f},
        {"cylinder record from inside", Record(32, {4, 1}), {0, 0, 1}, {0, 0, 10}, 0.3f},
        {"cylinder record, side", Record(32, {4, 1}), {-5, 0, 3}, {10, 0, 0}, 0.4f},
        {"capsule record, end sphere", Record(33, {4, 1}), {0, 0, 10}, {0, 0, -20}, 0.25f},
        {"cone, apex", Record(38, {4, 2}), {0, 0, 10}, {0, 0, -20}, 0.3f},
        {"cone, side", Record(38, {4, 2}), {5, 0, 2}, {-10, 0, 0}, 0.4f},
        {"cone, base from below", Record(38, {4, 2}), {0.5f, 0, -5}, {0, 0, 10}, 0.5f},
        {"cone, beside", Record(38, {4, 2}), {5, 0, -1}, {-10, 0, 0}, -1.0f},
        {"triangle from above", Record(PRIM_TRIANGLE, {0, 0, 0, 4, 0, 0, 0, 0, 4}), {1, 5, 1}, {0, -10, 0}, 0.5f},
        {"triangle from below", Record(PRIM_TRIANGLE, {0, 0, 0, 4, 0, 0, 0, 0, 4}), {1, -5, 1}, {0, 10, 0}, 0.5f},
        {"wall from one side", Record(PRIM_WALL, {0, 0, 0, 4, 0, 0, 3}), {1, 1, -5}, {0, 0, 10}, 0.5f},
        {"wall from the other", Record(PRIM_WALL, {0, 0, 0, 4, 0, 0, 3}), {1, 1, 5}, {0, 0, -10}, 0.5f},
        {"wall over the top", Record(PRIM_WALL, {0, 0, 0, 4, 0, 0, 3}), {1, 4, 5}, {0, 0, -10}, -1.0f},
        {"cylinder from inside", Record(PRIM_CYLINDER, {0, 0, 0, 0, 4, 0, 1}), {0, 1, 0}, {0, 10, 0}, 0.3f},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        const float t = CastThinRecord(c.record.data(), c.s, c.d);
        // A miss is tested by its sign, so a table row does not pin down which negative value
        // comes back.
        if (c.t < 0.0f)
            EXPECT_LT(t, 0.0f);
        else
            EXPECT_NEAR(t, c.t, 1e-5f);
    }
    // A kind without a test answers with its own constant, compared exactly here, where the table
    // would accept any negative value.
    EXPECT_EQ(CastThinRecord(Record(PRIM_POINT, {0, 0, 0}).data(), Vec3(), Vec3(1, 0, 0)), kTraceNoTest);
}

// The same table form with a sphere of radius 0.5 swept along d. The radius decides whether the
// solid is hit, but t stays that of the centre line: the box face at x = -1 is met from x = -5 at
// 4 / 10 = 0.4, where a box grown by the radius would give 0.35.
TEST(QuorvRayCast, ThickCastsOfBoxesTrianglesAndWalls)
{
    struct t_case {
        const char* name;
        std::vector<int32_t> record;
        Vec3 s, d;
        float t;  // negative: a miss
    };
    const std::vector<float> triangle = {0, 0, 0, 4, 0, 0, 0, 0, 4};
    const std::vector<float> wall = {0, 0, 0, 4, 0, 0, 3};
    // The rows beside an edge bracket the radius of 0.5: 0.3 outside the triangle or above the
    // wall's top at y = 3 still hits, 1 outside misses.
    const t_case cases[] = {
        // No separating axis: the box's own faces, not grown by the radius.
        {"box, through", Record(34, {1, 1, 1}), {-5, 0, 0}, {10, 0, 0}, 0.4f},
        {"box, far beside", Record(34, {1, 1, 1}), {-5, 3, 0}, {10, 0, 0}, -1.0f},
        {"aligned box, through", Record(PRIM_AABB, {2, 0, 0, 1, 1, 1}), {-3, 0, 0}, {10, 0, 0}, 0.4f},
        // Where the centre line crosses the plane, not where the sphere first touches it.
        {"triangle, through", Record(PRIM_TRIANGLE, triangle), {1, 5, 1}, {0, -10, 0}, 0.5f},
        {"triangle, beside an edge", Record(PRIM_TRIANGLE, triangle), {-0.3f, 5, 1}, {0, -10, 0}, 0.5f},
        {"triangle, too far beside", Record(PRIM_TRIANGLE, triangle), {-1, 5, 1}, {0, -10, 0}, -1.0f},
        {"wall, through", Record(PRIM_WALL, wall), {1, 1, -5}, {0, 0, 10}, 0.5f},
        {"wall, over the top within the radius", Record(PRIM_WALL, wall), {1, 3.3f, -5}, {0, 0, 10}, 0.5f},
        {"wall, over the top", Record(PRIM_WALL, wall), {1, 4, -5}, {0, 0, 10}, -1.0f},
    };
    for (const t_case& c : cases) {
        SCOPED_TRACE(c.name);
        const float t = CastThickRecord(c.record.data(), c.s, c.d, 0.5f);
        // A thick miss may also come back as a t past the end of the cast, so a caller has to
        // check both ends of the range 0 to 1.
        if (c.t < 0.0f)
            EXPECT_TRUE(t < 0.0f || t > 1.0f) << t;
        else
            EXPECT_NEAR(t, c.t, 1e-5f);
    }
    // Round solids are never hit by a thick cast.
    for (int32_t kind : {int32_t(PRIM_SPHERE), int32_t(PRIM_CAPSULE), int32_t(PRIM_CYLINDER), 32, 33, 37, 38, 46}) {
        // Seven floats fill the longest of these kinds, the two ends and radius of a capsule or
        // cylinder. The shorter ones read just the leading zeros, which does not matter: the
        // answer depends on the kind and not on the size.
        const std::vector<int32_t> round = Record(kind, {0, 0, 0, 0, 0, 0, 1});
        EXPECT_EQ(CastThickRecord(round.data(), Vec3(-5, 0, 0), Vec3(10, 0, 0), 0.5f), kTraceNoTest) << kind;
    }
}

}  // namespace

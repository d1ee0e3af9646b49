// Segment traces: the primitive tests kind by kind (one- and two-sided), the acceptance rules of
// a single primitive and of a tree, the walk over the tree, and random segments through a shape
// of a mesh, a box, a capsule and a cylinder against testing every primitive directly.
#include "quorv_fixture.h"

#include "quorv/shape/quorv_prim_trace.h"
#include "scene/subdivision/scene_queries.h"

#include <random>

namespace quorv_test {
namespace {

// A compiled record of the kind with its floats, tag 0 and flags 0.
std::vector<int32_t> Record(int32_t kind, std::vector<float> floats)
{
    std::vector<int32_t> words{CompiledPrimCode(kind)};
    for (float f : floats)
        words.push_back(std::bit_cast<int32_t>(f));
    // The list grows to the code word, the kind's float count and two trailing words for tag and
    // flags. Floats the caller leaves out become zero, as with the empty list given for
    // PRIM_ELLIPSOID; a list longer than the count would lose its tail here.
    words.resize(size_t(1 + PrimRecordFloatCount(kind) + 2), 0);
    return words;
}

constexpr float kMiss = -1.0f;  // any negative fraction: no hit

// One row holds both expectations, because the two modes part where the segment meets a surface
// from inside or from behind. A fraction is measured along start to end: from x = -3 to 3 the unit
// sphere is met at x = -1, which is 2 / 6 = 1/3.
struct t_trace_case {
    const char* what;
    Vec3 start, end;
    float one_sided;  // expected fraction, negative for none
    float two_sided;
};

// Runs the cases against one record; fractions within 1e-5.
void RunCases(const std::vector<int32_t>& record, const std::vector<t_trace_case>& cases)
{
    for (const t_trace_case& c : cases) {
        for (int two = 0; two < 2; ++two) {
            t_shape_trace state;
            // The state keeps pointers to the x components, so y and z are read from the floats
            // behind them and the case must outlive the state. The direction is the plain
            // difference, not a unit vector; that is what makes fraction 1 the end point.
            state.start = &c.start.x;
            state.end = &c.end.x;
            state.one_sided = !two;
            state.dir = Vec3Sub(c.end, c.start);
            const float t = TracePrimitive(record.data(), state);
            const float expected = two ? c.two_sided : c.one_sided;
            // A miss has no single value: a negative fraction, one above 1 and a huge one pass
            // alike. An expected hit is compared by distance instead.
            if (expected < 0.0f)
                EXPECT_FALSE(t >= 0.0f && t <= 1.0f) << c.what << (two ? " two-sided" : " one-sided") << ": " << t;
            else
                EXPECT_NEAR(t, expected, 1e-5f) << c.what << (two ? " two-sided" : " one-sided");
        }
    }
}

TEST(QuorvPrimTrace, Sphere)
{
    // The start inside decides between the modes: from the centre the one-sided test finds
    // nothing, while the two-sided one reports the exit at x = 1, a third of the way to 3. The
    // short segment does cross the surface at x = -1, but its length of 0.002 is below sqrt(1e-5),
    // about 0.0032, so it counts as no segment in both modes.
    RunCases(Record(PRIM_SPHERE, {0, 0, 0, 1}),
             {
                 {"through the centre", Vec3(-3, 0, 0), Vec3(3, 0, 0), 1.0f / 3, 1.0f / 3},
                 {"from the centre out", Vec3(0, 0, 0), Vec3(3, 0, 0), kMiss, 1.0f / 3},
                 {"grazing in the tangent band", Vec3(-3, 1, 0), Vec3(3, 1, 0), 0.5f, 0.5f},
                 {"shorter than sqrt(1e-5)", Vec3(-1.001f, 0, 0), Vec3(-0.999f, 0, 0), kMiss, kMiss},
                 {"wholly behind the start", Vec3(3, 0, 0), Vec3(6, 0, 0), kMiss, kMiss},
                 {"passing by", Vec3(-3, 1.1f, 0), Vec3(3, 1.1f, 0), kMiss, kMiss},
             });
}

// The first twelve floats are three rows of four: the axes stand in the columns and the centre is
// the fourth one. The half sizes follow. For the turned box a segment along x meets the short side
// at 5 - 1 = 4, so 4 / 10; one along z meets the long side at z = -2, three units from -5, so 3 /
// 10.
TEST(QuorvPrimTrace, OrientedBox)
{
    // These rows pin the choice of slab. From (0, 0.5, 0) with direction (2, 2, 0) the box is left
    // through y = 1 at 0.25 and through x = 1 at 0.5, and the smaller one is the exit. The corner
    // case would enter in x at 2/3 but has left in y at 1.9 / 3, about 0.63; leaving before
    // entering is a miss.
    RunCases(Record(PRIM_OBB, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1}),
             {
                 {"through a face", Vec3(-3, 0, 0), Vec3(3, 0, 0), 1.0f / 3, 1.0f / 3},
                 {"from inside", Vec3(0, 0, 0), Vec3(3, 0, 0), kMiss, 1.0f / 3},
                 {"from inside, nearest exit on y", Vec3(0, 0.5f, 0), Vec3(2, 2.5f, 0), kMiss, 0.25f},
                 {"starting on a face counts as inside", Vec3(1, 0, 0), Vec3(3, 0, 0), kMiss, 0.0f},
                 {"parallel beyond a face", Vec3(-3, 2, 0), Vec3(3, 2, 0), kMiss, kMiss},
                 {"entering through an edge", Vec3(-2, 2, 0), Vec3(0, 0, 0), 0.5f, 0.5f},
                 {"passing a corner", Vec3(-3, -0.9f, 0), Vec3(0, 2.1f, 0), kMiss, kMiss},
             });
    // A turned and moved box: axes (0, 0, -1), (0, 1, 0), (1, 0, 0), centre (5, 0, 0), half (2, 1, 1).
    RunCases(Record(PRIM_OBB, {0, 0, 1, 5, 0, 1, 0, 0, -1, 0, 0, 0, 2, 1, 1, 1}),
             {{"along x through its short side", Vec3(0, 0, 0), Vec3(10, 0, 0), 0.4f, 0.4f},
              {"along z through its long side", Vec3(5, 0, -5), Vec3(5, 0, 5), 0.3f, 0.3f}});
}

// One-sided, a triangle is hit when the segment runs against its normal; two-sided the direction
// does not matter. The point (0.25, 0.25) is inside because its coordinates add up to 0.5, while
// 0.75 + 0.75 lies beyond the slanted edge, where the sum is 1.
TEST(QuorvPrimTrace, Triangle)
{
    // Its normal e1 x e2 points along -y.
    RunCases(Record(PRIM_TRIANGLE, {0, 0, 0, 1, 0, 0, 0, 0, 1}),
             {
                 {"against the normal", Vec3(0.25f, -1, 0.25f), Vec3(0.25f, 1, 0.25f), 0.5f, 0.5f},
                 {"along the normal: a back face", Vec3(0.25f, 1, 0.25f), Vec3(0.25f, -1, 0.25f), kMiss, 0.5f},
                 {"parallel to the plane", Vec3(-1, 0, 0.25f), Vec3(2, 0, 0.25f), kMiss, kMiss},
                 {"beside it", Vec3(0.75f, 1, 0.75f), Vec3(0.75f, -1, 0.75f), kMiss, kMiss},
             });
}

// The facing rule is the reverse of the triangle's: one-sided, a wall is hit by a segment running
// along n and missed by one running against it. Sharing one sign test between the two kinds would
// flip one of them. The three misses each leave the rectangle over a different edge.
TEST(QuorvPrimTrace, Wall)
{
    // From (0, 0, 0) to (1, 0, 0), 1 high: n = (0, 0, 1).
    RunCases(Record(PRIM_WALL, {0, 0, 0, 1, 0, 0, 1}),
             {
                 {"along n", Vec3(0.5f, 0.5f, -1), Vec3(0.5f, 0.5f, 1), 0.5f, 0.5f},
                 {"against n", Vec3(0.5f, 0.5f, 1), Vec3(0.5f, 0.5f, -1), kMiss, 0.5f},
                 {"below the bottom edge", Vec3(0.5f, -0.5f, -1), Vec3(0.5f, -0.5f, 1), kMiss, kMiss},
                 {"above the top", Vec3(0.5f, 1.5f, -1), Vec3(0.5f, 1.5f, 1), kMiss, kMiss},
                 {"beside its end", Vec3(1.5f, 0.5f, -1), Vec3(1.5f, 0.5f, 1), kMiss, kMiss},
             });
}

TEST(QuorvPrimTrace, Cylinder)
{
    // Standing from (0, 0, 0) to (0, 2, 0), radius 1.
    const std::vector<t_trace_case> standing = {
        {"through the side", Vec3(-3, 1, 0), Vec3(3, 1, 0), 1.0f / 3, 1.0f / 3},
        {"along the axis outside the radius", Vec3(2, 5, 0), Vec3(2, -5, 0), kMiss, kMiss},
        {"along the axis onto the top cap", Vec3(0.5f, 5, 0), Vec3(0.5f, -5, 0), 0.3f, 0.3f},
        {"tilted from above onto the top cap", Vec3(0.2f, 4, 0), Vec3(0.3f, -4, 0), 0.25f, 0.25f},
        {"from inside out of the side", Vec3(0, 1, 0), Vec3(3, 1.5f, 0), kMiss, 1.0f / 3},
        {"from inside out of the cap", Vec3(0, 1, 0), Vec3(0.1f, 4, 0), kMiss, 1.0f / 3},
        {"grazing the side", Vec3(1, 1, -3), Vec3(1, 1, 3), 0.5f, 0.5f},
        {"grazing beyond the top: nothing", Vec3(1, 3, -3), Vec3(1, 3, 3), kMiss, kMiss},
        {"under the bottom cap", Vec3(-3, -0.5f, 0), Vec3(3, -0.5f, 0), kMiss, kMiss},
    };
    // The floats are the two end points and the radius. Side and caps are separate surfaces: a
    // line down at x = 0.5 meets the top cap at y = 2, three of ten units, so 0.3, whereas the
    // same line at x = 2 runs parallel to the side and outside it. Grazing at x = 1 counts at
    // height 1 but not at height 3, where the side has ended.
    RunCases(Record(PRIM_CYLINDER, {0, 0, 0, 0, 2, 0, 1}), standing);
    // Mirror images along -x and -y are hit alike.
    RunCases(Record(PRIM_CYLINDER, {0, 0, 0, -2, 0, 0, 1}), {{"along -x", Vec3(-1, -3, 0), Vec3(-1, 3, 0), 1.0f / 3, 1.0f / 3}});
    RunCases(Record(PRIM_CYLINDER, {0, 0, 0, 0, -2, 0, 1}), {{"along -y", Vec3(-3, -1, 0), Vec3(3, -1, 0), 1.0f / 3, 1.0f / 3}});
    // Equal end points leave no direction for an axis, and the record is then missed in both
    // modes, although the segment runs straight through the point.
    RunCases(Record(PRIM_CYLINDER, {1, 1, 1, 1, 1, 1, 1}), {{"no axis", Vec3(-3, 1, 1), Vec3(3, 1, 1), kMiss, kMiss}});
}

// The ends are round where the cylinder's are flat. At y = 2.5 the top sphere is cut half a unit
// above its centre, so the half chord is sqrt(1 - 0.25) and the entry lies at (3 - 0.866) / 6,
// about 0.356. At x = 1 and y = 2.5 the distance to that centre is sqrt(1.25), more than the
// radius, hence the miss.
TEST(QuorvPrimTrace, Capsule)
{
    // From (0, 0, 0) to (0, 2, 0), radius 1: end spheres at y = 0 and 2.
    RunCases(Record(PRIM_CAPSULE, {0, 0, 0, 0, 2, 0, 1}),
             {
                 {"through the side", Vec3(-3, 1, 0), Vec3(3, 1, 0), 1.0f / 3, 1.0f / 3},
                 {"along the axis onto the top sphere", Vec3(0, 5, 0), Vec3(0, -5, 0), 0.2f, 0.2f},
                 {"through the top sphere only", Vec3(-3, 2.5f, 0), Vec3(3, 2.5f, 0), (3 - std::sqrt(0.75f)) / 6,
                  (3 - std::sqrt(0.75f)) / 6},
                 {"from inside out of the side", Vec3(0, 0.8f, 0), Vec3(3, 0.8f, 0), kMiss, 1.0f / 3},
                 {"from inside out of the top", Vec3(0, 1, 0), Vec3(0, 4, 0), kMiss, 2.0f / 3},
                 {"grazing the side", Vec3(1, 1, -3), Vec3(1, 1, 3), 0.5f, 0.5f},
                 {"grazing beyond the top: the end sphere", Vec3(1, 2.5f, -3), Vec3(1, 2.5f, 3), kMiss, kMiss},
                 {"moving away along the axis", Vec3(0, 5, 0), Vec3(0, 9, 0), kMiss, kMiss},
             });
    RunCases(Record(PRIM_CAPSULE, {0, 0, 0, 0, 0, -2, 0.5f}),
             {{"along -z", Vec3(-3, 0, -1), Vec3(3, 0, -1), 2.5f / 6, 2.5f / 6}});
    // A capsule without length is not treated as a sphere: its end spheres would be met at a third
    // of the way, yet nothing is reported.
    RunCases(Record(PRIM_CAPSULE, {0, 0, 0, 0, 0, 0, 1}), {{"no axis", Vec3(-3, 0, 0), Vec3(3, 0, 0), kMiss, kMiss}});
}

TEST(QuorvPrimTrace, ConesAndOtherKindsAreNeverHit)
{
    t_shape_trace state;
    const Vec3 from(0, -5, 0), to(0, 5, 0);
    state.start = &from.x;
    state.end = &to.x;
    state.dir = Vec3Sub(to, from);
    // The miss values are compared exactly, and they differ in sign: a kind without a test gives
    // 2e21, a wall parallel to the segment gives -2e21. A caller that merely asked for t below its
    // best would take the wall's value for a hit, so acceptance also needs t >= 0.
    EXPECT_EQ(TracePrimitive(Record(PRIM_CONE, {0, 0, 0, 0, 2, 0, 1}).data(), state), 2e21f);
    EXPECT_EQ(TracePrimitive(Record(PRIM_ELLIPSOID, {}).data(), state), 2e21f);
    EXPECT_EQ(TracePrimitive(Record(PRIM_WALL, {0, 0, 0, 1, 0, 0, 1}).data(), state), -2e21f);
}

// A shape trace of the segment → 1 and the hit, or 0.
int Trace(CQuorvCDShapeRigid& shape, const Vec3& from, const Vec3& to, t_trace_hit* hit, uint32_t flags = 0)
{
    // The query holds pointers, and the callers pass temporaries for from and to. That works
    // because the temporaries live until the calling expression ends and the query is gone before
    // that.
    t_trace_query query;
    query.start = &from;
    query.end = &to;
    query.flags = flags;
    query.hits = hit;
    return shape.TraceSegment(&query);
}

using QuorvShapeTrace = QuorvShapeTest;

TEST_F(QuorvShapeTrace, ASinglePrimitiveAcceptsItsEndPointATreeDoesNot)
{
    CKeptShape& shape = Shape();
    t_trace_hit hit;
    // A marker value: a trace that finds nothing must leave the caller's hit as it was.
    hit.mesh_hit.point = Vec3(9, 9, 9);
    EXPECT_EQ(Trace(shape, Vec3(-3, 0, 0), Vec3(3, 0, 0), &hit), 0) << "no tree";
    EXPECT_EQ(hit.mesh_hit.point.x, 9.0f);

    shape.AddSphere(1.0f);
    // Material 0x203 comes back as tag 3 below, so the 0x200 part does not reach the reported tag.
    shape.SetLastMaterial(0x203);
    // Asking for the tree is what builds it, and the traces that follow depend on it.
    ASSERT_NE(shape.GetTree(), nullptr);
    ASSERT_EQ(Trace(shape, Vec3(-3, 0, 0), Vec3(3, 0, 0), &hit), 1);
    EXPECT_EQ(hit.mesh_hit.point.x, -1.0f);
    EXPECT_EQ(hit.mesh_hit.triangle, -1);
    EXPECT_EQ(hit.mesh_hit.tag, 3u);
    EXPECT_EQ(Trace(shape, Vec3(0, 0, 0), Vec3(3, 0, 0), &hit), 0) << "from the centre, one-sided";
    ASSERT_EQ(Trace(shape, Vec3(0, 0, 0), Vec3(3, 0, 0), &hit, MESH_TRACE_TWO_SIDED), 1);
    EXPECT_EQ(hit.mesh_hit.point.x, 1.0f);
    EXPECT_EQ(Trace(shape, Vec3(-3, 0, 0), Vec3(-1, 0, 0), &hit), 1) << "ending on the surface";

    shape.AddSphere(0.5f);  // now a tree
    // Moved 50 units up, the second sphere cannot be hit itself. It is there so that the
    // acceptance rule of a tree applies to the same first sphere.
    const Matrix44 far = Placement(0, 0, Vec3(0, 50, 0));
    shape.SetLastTM(&far);
    ASSERT_NE(shape.GetTree(), nullptr);
    // A negative first word marks a leaf, so the two records share one node and the rule is tested
    // without a descent.
    ASSERT_LT(shape.GetTree()->Root()[0], 0);
    EXPECT_EQ(Trace(shape, Vec3(-3, 0, 0), Vec3(-1, 0, 0), &hit), 0) << "t = 1 is not below the starting best";
    // Here the surface lies at 2 / 2.001, about 0.9995, just below the starting best of 1, so the
    // tree accepts it.
    EXPECT_EQ(Trace(shape, Vec3(-3, 0, 0), Vec3(-0.999f, 0, 0), &hit), 1);

    CKeptShape cones(m_engine.get());
    cones.AddCone(1.0f, 0.0f, 2.0f);
    cones.AddCone(1.0f, 0.0f, 2.0f);
    EXPECT_EQ(Trace(cones, Vec3(0, -5, 0), Vec3(0, 5, 0), &hit), 0) << "cones are never hit";
}

TEST_F(QuorvShapeTrace, TheFirstRecordOfEqualHitsWinsAndAFarBoxHidesItsRecords)
{
    // Two triangles in one bucket, both hit at t = 0.5: the first in storage order is reported.
    const Vec3 corners[3] = {Vec3(-1, 0, -1), Vec3(1, 0, -1), Vec3(0, 0, 1)};
    // The order 0, 2, 1 turns the normal to +y, so the segment going down meets the front and the
    // one-sided trace can hit it. Both triangles use the same corners, which makes their fractions
    // equal to the last bit.
    const int32_t indices[6] = {0, 2, 1, 0, 2, 1};
    CKeptShape& shape = Shape();
    ASSERT_EQ(shape.AddMesh(corners, 3, 8, indices, 6, nullptr, 0), 0);
    t_trace_hit hit;
    EXPECT_EQ(Trace(shape, Vec3(0, 1, 0), Vec3(0, -1, 0), &hit), 0) << "not built: no tree to trace";
    ASSERT_NE(shape.GetTree(), nullptr);
    ASSERT_EQ(Trace(shape, Vec3(0, 1, 0), Vec3(0, -1, 0), &hit), 1);
    // A later record replaces the best on a strictly smaller fraction, so the second triangle at
    // the same 0.5 does not.
    EXPECT_EQ(hit.mesh_hit.triangle, 0);
    EXPECT_EQ(hit.mesh_hit.point.y, 0.0f);

    // Twenty boxes in a row along x make inner nodes; the nearest hit comes from whichever child
    // holds it, and a segment that misses a node's box meets none of its records.
    CKeptShape row(m_engine.get());
    // The size is the full extent: the boxes are centred at x = 0, 2, up to 38, and reach half a
    // unit either way. That gives the near faces -0.5 and 38.5 expected for the two directions.
    const Vec3 size(1, 1, 1);
    for (int i = 0; i < 20; ++i) {
        row.AddBox(&size);
        const Matrix44 at = Placement(0, 0, Vec3(float(2 * i), 0, 0));
        row.SetLastTM(&at);
    }
    ASSERT_GT(row.GetTree()->Root()[0], 0);
    // Tracing from both ends puts the nearest hit at opposite ends of the row. A walk that stopped
    // at the first child with a hit would fail in one of the directions.
    for (int from : {-1, 1}) {
        const Vec3 start(from < 0 ? -5.0f : 45.0f, 0, 0), end(from < 0 ? 45.0f : -5.0f, 0, 0);
        ASSERT_EQ(Trace(row, start, end, &hit), 1);
        EXPECT_EQ(hit.mesh_hit.point.x, from < 0 ? -0.5f : 38.5f);
    }
    EXPECT_EQ(Trace(row, Vec3(-5, 3, 0), Vec3(45, 3, 0), &hit), 0);
}

TEST_F(QuorvShapeTrace, FacesPastSixteenBitsOfIndexAreReportedAsThemselves)
{
    // A flat terrain of 72,000 triangles (two a unit quad, 200 quads a row) after a small mesh,
    // so that its triangles carry mesh slot 1: a trace down through a face's middle reports it.
    constexpr int kColumns = 200, kRows = 180;
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices;
    for (int z = 0; z <= kRows; ++z)
        for (int x = 0; x <= kColumns; ++x)
            vertices.emplace_back(float(x), 0.0f, float(z));
    for (int z = 0; z < kRows; ++z) {
        for (int x = 0; x < kColumns; ++x) {
            const int32_t a = z * (kColumns + 1) + x, b = a + 1, c = a + kColumns + 1, d = c + 1;
            // Face 2q is (a, c, b) and face 2q + 1 is (b, c, d) of quad q. The lookup below relies
            // on this order.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    // The small mesh lies at negative x and z, off the terrain, so the vertical traces over the
    // terrain cannot meet it.
    const Vec3 far[3] = {Vec3(-9, 5, -9), Vec3(-9, 5, -8), Vec3(-8, 5, -9)};
    const int32_t one[3] = {0, 1, 2};
    CKeptShape& shape = Shape();
    ASSERT_EQ(shape.AddMesh(far, 3, 8, one, 3, nullptr, 0), 0);
    ASSERT_EQ(shape.AddMesh(vertices.data(), int(vertices.size()), 8, indices.data(), int(indices.size()), nullptr, 0), 1);
    ASSERT_NE(shape.GetTree(), nullptr);
    for (int face : {0, 65535, 65536, 70000, 71999}) {
        // Face 65535 gives quad 32767, so x = 167 and z = 163. Being odd it is the (b, c, d) half,
        // whose middle is two thirds into the quad both ways; an even face has its middle at one
        // third. Aiming at the middle keeps the trace clear of shared edges.
        const int quad = face / 2, x = quad % kColumns, z = quad / kColumns;
        const float inside = face % 2 ? 2.0f / 3.0f : 1.0f / 3.0f;
        const Vec3 above(float(x) + inside, 1.0f, float(z) + inside), below(above.x, -1.0f, above.z);
        t_trace_hit hit;
        ASSERT_EQ(Trace(shape, above, below, &hit, MESH_TRACE_TWO_SIDED), 1) << face;
        EXPECT_EQ(hit.mesh_hit.triangle, face);
    }
    t_trace_hit hit;
    // The face number counts within its own mesh, so the small mesh's triangle is 0 again.
    ASSERT_EQ(Trace(shape, Vec3(-8.8f, 6, -8.8f), Vec3(-8.8f, 4, -8.8f), &hit, MESH_TRACE_TWO_SIDED), 1);
    EXPECT_EQ(hit.mesh_hit.triangle, 0);
}

// The nearest accepted fraction of every record of the tree tested directly (the tree's rules:
// 0 <= t < 1, the first of equal fractions) → the record or null.
const int32_t* Nearest(const int32_t* node, const t_shape_trace& state, float* best)
{
    const int32_t* found = nullptr;
    // The size of the first word is the length of the whole subtree in words, and its sign tells
    // an inner node from a leaf. Children or records start after nine words; the others of those
    // nine are not read here, so no box can hide a record from this reference.
    const int32_t* end = node + std::abs(node[0]);
    if (node[0] > 0) {
        const int32_t* first = node + 9;
        const int32_t* second = first + std::abs(first[0]);
        found = Nearest(first, state, best);
        // Both calls share best, so the second child returns a record just when it is strictly
        // nearer than what the first one found. Replacing found is therefore right, and equal
        // fractions stay with the first.
        if (const int32_t* other = Nearest(second, state, best))
            found = other;
        return found;
    }
    for (const int32_t* record = node + 9; record < end; record = NextPrimitiveRecord(record)) {
        const float t = TracePrimitive(record, state);
        if (t >= 0.0f && t < *best) {
            *best = t;
            found = record;
        }
    }
    return found;
}

TEST_F(QuorvShapeTrace, RandomSegmentsFindTheNearestHitOfEveryPrimitive)
{
    // A fixed seed, so that a failing segment number can be found again on the next run.
    std::mt19937 random(126);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices;
    for (int i = 0; i < 60; ++i) {
        const Vec3 centre(unit(random) * 3, unit(random) * 3, unit(random) * 3);
        for (int k = 0; k < 3; ++k)
            vertices.push_back(Vec3Add(centre, Vec3(unit(random), unit(random), unit(random))));
        indices.insert(indices.end(), {3 * i, 3 * i + 1, 3 * i + 2});
    }
    CKeptShape& shape = Shape();
    shape.AddMesh(vertices.data(), int(vertices.size()), 8, indices.data(), int(indices.size()), nullptr, 0);
    const Vec3 size(1, 2, 0.5f);
    shape.AddBox(&size);
    const Matrix44 box_at = Placement(1, 1, Vec3(2, 0, 1));
    shape.SetLastTM(&box_at);
    shape.AddCapsule(0.5f, 2.0f);
    const Matrix44 capsule_at = Placement(2, 1, Vec3(-2, 1, 0));
    shape.SetLastTM(&capsule_at);
    shape.AddCylinder(0.7f, 1.5f);
    const Matrix44 cylinder_at = Placement(0, 1, Vec3(0, -2, -2));
    shape.SetLastTM(&cylinder_at);
    const int32_t* root = Root();
    ASSERT_NE(root, nullptr);
    // An inner root is required, since with a single leaf the walk down the tree would go
    // untested.
    ASSERT_GT(root[0], 0);

    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const Vec3 from(unit(random) * 6, unit(random) * 6, unit(random) * 6);
        const Vec3 to(unit(random) * 6, unit(random) * 6, unit(random) * 6);
        const uint32_t flags = i % 2 ? MESH_TRACE_TWO_SIDED : 0u;
        t_shape_trace state;
        state.start = &from.x;
        state.end = &to.x;
        state.one_sided = !flags;
        state.dir = Vec3Sub(to, from);
        // Starting at 1 makes the reference reject a hit at the end point, as the tree does.
        float best = 1.0f;
        const int32_t* expected = Nearest(root, state, &best);
        t_trace_hit hit;
        // Neither a face number nor the -1 of other kinds, so a trace that forgets to write the
        // field shows up.
        hit.mesh_hit.triangle = -7;
        const int result = Trace(shape, from, to, &hit, flags);
        ASSERT_EQ(result, expected ? 1 : 0) << i;
        if (!expected)
            continue;
        ++hits;
        // The points are compared without tolerance, so the shape must arrive at the same float
        // fraction. Changing how the point is worked out from it can break this by a last bit.
        const Vec3 point = Vec3Add(from, Vec3Scale(state.dir, best));
        ASSERT_EQ(hit.mesh_hit.point.x, point.x) << i;
        ASSERT_EQ(hit.mesh_hit.point.y, point.y) << i;
        ASSERT_EQ(hit.mesh_hit.point.z, point.z) << i;
        ASSERT_EQ(hit.mesh_hit.triangle, PrimCodeKind(expected[0]) == PRIM_TRIANGLE ? PrimRecordGetIndex(expected) : -1);
    }
    // Guards against a run in which both sides agree merely because nearly nothing was hit.
    EXPECT_GT(hits, 1000);
}

} // namespace
} // namespace quorv_test

// The compile of a shape into its CompiledShape: the record of each single primitive with its
// exact words and bounds, the buckets of the tree, and the placement of meshes.
#include "quorv_fixture.h"

#include "collide/tree/prim_bounds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace quorv_test {
namespace {

using QuorvShapeBuild = QuorvShapeTest;

// One row of the table: how to add the primitive, where to place it, and the record and bounds
// expected. The placement is already worked into the expected floats, as a record has no separate
// transform.
struct t_single_case {
    const char* what;
    // Called with a fresh shape, so the primitive it adds is the only one and also the last one,
    // which the SetLast calls need.
    std::function<void(CQuorvCDShapeRigid&)> add;
    Matrix44 placement;
    int32_t code;
    std::vector<float> floats;  // the record's floats
    std::vector<float> bounds;  // min, max
};

TEST_F(QuorvShapeBuild, OnePrimitiveIsItsRecordAfterASizeWordZero)
{
    // Full edge lengths; the box record keeps the halves, 1, 1, 1.
    const Vec3 cube(2, 2, 2);
    const Vec3 w0(0, 0, 0), w1(2, 1, 0);
    // The box record holds three matrix rows of four, the translation last in each, then the half
    // sizes. Its centre at x = 5 with half size 1 gives bounds from 4 to 6. The capsule's quarter
    // turn about z sends its upper end from (0, 4, 0) to (-4, 0, 0), and the radius of 1 widens x
    // to -5..1. The cone's second argument, 5, appears in no word of its record. The wall's height
    // of 3 stands on its higher end at y = 1, hence the upper bound 4.
    const std::vector<t_single_case> cases = {
        {"box turned about y, moved", [&](auto& s) { s.AddBox(&cube); }, Placement(1, 1, Vec3(5, 0, 0)), 0x206,
         {0, 0, 1, 5, 0, 1, 0, 0, -1, 0, 0, 0, 1, 1, 1, 1}, {4, -1, -1, 6, 1, 1}},
        {"sphere", [](auto& s) { s.AddSphere(0.5f); }, Placement(0, 0), 0x204, {0, 0, 0, 0.5f},
         {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}},
        {"cylinder", [](auto& s) { s.AddCylinder(1.0f, 4.0f); }, Placement(0, 0), 0x203, {0, 0, 0, 0, 4, 0, 1},
         {-1, 0, -1, 1, 4, 1}},
        {"capsule turned about z", [](auto& s) { s.AddCapsule(1.0f, 4.0f); }, Placement(2, 1), 0x202,
         {0, 0, 0, -4, 0, 0, 1}, {-5, -1, -1, 1, 1, 1}},
        {"cone", [](auto& s) { s.AddCone(1.0f, 5.0f, 2.0f); }, Placement(0, 0), 0x20E, {0, 0, 0, 0, 2, 0, 1},
         {-1, 0, -1, 1, 2, 1}},
        {"wall", [&](auto& s) { s.AddWall(&w0, &w1, 3.0f); }, Placement(0, 0), 0x211, {0, 0, 0, 2, 1, 0, 3},
         {0, 0, 0, 2, 4, 0}},
    };
    for (const t_single_case& c : cases) {
        CKeptShape shape(m_engine.get());
        c.add(shape);
        // The SetLast calls work on the primitive added last, so they must follow the add.
        shape.SetLastTM(&c.placement);
        shape.SetLastFlags(0x55);
        shape.SetLastMaterial(0x1234);
        const CompiledShape* tree = shape.GetTree();
        ASSERT_NE(tree, nullptr) << c.what;
        EXPECT_EQ(tree->root_offset, 7);
        const int32_t* root = tree->Root();
        // The sign of the first word tells the root's form: zero is a lone primitive record,
        // negative a bucket of records, positive a node with two children.
        EXPECT_EQ(root[0], 0) << c.what;
        EXPECT_EQ(root[1], c.code) << c.what;
        std::vector<float> floats;
        // The floats begin at word 2, behind the size word and the code.
        for (size_t i = 0; i < c.floats.size(); ++i)
            floats.push_back(WordFloat(root, 2 + int(i)));
        EXPECT_EQ(floats, c.floats) << c.what;
        // The two tag words follow the floats directly, so their place depends on how many floats
        // the kind has.
        const int32_t* tag = root + 2 + c.floats.size();
        // Of the material 0x1234 only the low byte survives, in the top byte of the word; the
        // record's index fills the bits below.
        EXPECT_EQ(tag[0], 0x34000000) << c.what << ": index 0, material byte 0x34";
        EXPECT_EQ(tag[1], 0x55) << c.what;
        // Cylinders and cones take their rim points with the fast reciprocal square root.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(tree->Bound(i), c.bounds[size_t(i)], 1e-5f) << c.what << " bound " << i;
    }
}

TEST_F(QuorvShapeBuild, ScaleIsDroppedFromPrimitivesAndAppliedToMeshes)
{
    // Elements 0, 5 and 10 are the diagonal, so this doubles every axis and then moves by 1 in x.
    Matrix44 doubled = Placement(0, 0, Vec3(1, 0, 0));
    for (int i = 0; i < 3; ++i)
        doubled.m[5 * i] = 2.0f;
    const Vec3 size(2, 2, 2);
    CKeptShape plain(m_engine.get()), scaled(m_engine.get());
    const Matrix44 moved = Placement(0, 0, Vec3(1, 0, 0));
    plain.AddBox(&size);
    plain.SetLastTM(&moved);
    scaled.AddBox(&size);
    scaled.SetLastTM(&doubled);
    const int32_t* a = plain.GetTree()->Root();
    const int32_t* b = scaled.GetTree()->Root();
    // Twenty words are the whole lone box: size word, code, 16 floats and two tag words.
    EXPECT_EQ(std::vector<int32_t>(a, a + 20), std::vector<int32_t>(b, b + 20));

    const Vec3 corners[3] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)};
    const int32_t indices[3] = {0, 1, 2};
    CKeptShape& mesh = Shape();
    mesh.AddMesh(corners, 3, 8, indices, 3, nullptr, 0);
    mesh.SetLastTM(&doubled);
    const int32_t* root = Root();
    ASSERT_NE(root, nullptr);
    // A bucket of one triangle: size word, 8 box words, 12 triangle words.
    EXPECT_EQ(root[0], -21);
    EXPECT_EQ(root[1], 0x105);
    EXPECT_EQ(root[9], 0x20A);
    std::vector<float> vertices;
    for (int i = 0; i < 9; ++i)
        vertices.push_back(WordFloat(root, 10 + i));
    // Scale comes before the move: x = 1 becomes 2 * 1 + 1 = 3, and z = 1 becomes 2. The floats
    // start at word 10, behind the triangle's code in word 9.
    EXPECT_EQ(vertices, (std::vector<float>{1, 0, 0, 3, 0, 0, 1, 0, 2}));
}

TEST_F(QuorvShapeBuild, SmallShapesAreOneBucketAndRecordsCountTheirPosition)
{
    CKeptShape& shape = Shape();
    shape.AddSphere(1.0f);
    shape.SetLastFlags(0x1);
    shape.AddSphere(2.0f);
    shape.SetLastFlags(0x8);
    const int32_t* root = Root();
    ASSERT_NE(root, nullptr);
    // Nine words are the size word and the box with its flags; each sphere takes seven: code, four
    // floats and two tag words. The second sphere therefore starts at 9 + 7 = 16.
    EXPECT_EQ(root[0], -(9 + 7 + 7)) << "two spheres: one bucket";
    EXPECT_EQ(root[1], 0x105);
    EXPECT_EQ(root[8], 0x9) << "the OR of the flags below";
    EXPECT_EQ(root[9], 0x204);
    EXPECT_EQ(root[16], 0x204);

    // A mesh first, then a sphere: the sphere's index is its record position.
    CKeptShape mixed(m_engine.get());
    const Vec3 corners[4] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)};
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mixed.AddMesh(corners, 4, 8, indices, 6, nullptr, 0);
    mixed.AddSphere(0.5f);
    const int32_t* mixed_root = mixed.GetTree()->Root();
    ASSERT_LT(mixed_root[0], 0);
    int spheres = 0;
    // A bucket's size is negative, so subtracting it gives the end of the bucket.
    for (const int32_t* record = mixed_root + 9; record < mixed_root - mixed_root[0];
         record = NextPrimitiveRecord(record)) {
        if (PrimCodeKind(record[0]) == PRIM_SPHERE) {
            ++spheres;
            // The mesh is position 0 however many triangles it has, so its two triangles do not
            // push the sphere to 2.
            EXPECT_EQ(PrimRecordGetIndex(record), 1);
        }
    }
    EXPECT_EQ(spheres, 1);

    CKeptShape empty(m_engine.get());
    // A shape with nothing added returns 0 and has no tree, so callers must expect null.
    EXPECT_EQ(empty.Build(), 0);
    EXPECT_EQ(empty.GetTree(), nullptr);
}

// Walks a node: checks its size against its end and its box against every record below it, and
// appends the records of its buckets; the largest bucket goes into *largest.
void WalkBuilt(const int32_t* node, const int32_t* end, std::vector<const int32_t*>& records, int* largest)
{
    // The size counts the node's own words and everything below it, so a node must end exactly
    // where its parent says.
    EXPECT_EQ(node + std::abs(node[0]), end);
    EXPECT_EQ(node[1], 0x105);
    // The list is shared by the whole walk; the records from this position on are the ones below
    // this node.
    const size_t first_below = records.size();
    if (node[0] > 0) {
        // The children lie back to back behind the nine node words, so the second is found only
        // through the size of the first.
        const int32_t* first = node + 9;
        const int32_t* second = first + std::abs(first[0]);
        WalkBuilt(first, second, records, largest);
        WalkBuilt(second, end, records, largest);
    } else {
        // Records differ in length by kind, so the next one is reached through the current one's
        // code.
        for (const int32_t* record = node + 9; record < end; record = NextPrimitiveRecord(record))
            records.push_back(record);
        *largest = std::max(*largest, int(records.size() - first_below));
    }
    // Every record below lies in the box (a relative slack for the float sums).
    const float box[6] = {WordFloat(node, 2), WordFloat(node, 3), WordFloat(node, 4),
                          WordFloat(node, 5), WordFloat(node, 6), WordFloat(node, 7)};
    // Each inner node checks again all that its children collected, so a box too small at any
    // level is caught, not just at the buckets.
    for (size_t r = first_below; r < records.size(); ++r) {
        // Sixteen floats are enough for a box, the longest record in these tests.
        float floats[16];
        std::memcpy(floats, records[r] + 1, sizeof(float) * size_t(PrimRecordFloatCount(records[r][0])));
        const t_prim_box prim = PrimitiveBounds(PrimCodeKind(records[r][0]), floats);
        for (int i = 0; i < 3; ++i) {
            const float slack = 1e-5f * (1.0f + std::fabs(box[i]) + box[3 + i]);
            // On each axis, the distance between the centres plus the record's half size must not
            // exceed the node's half size.
            EXPECT_LE(std::fabs(Vec3Get(prim.centre, i) - box[i]) + Vec3Get(prim.half, i), box[3 + i] + slack);
        }
    }
}

TEST_F(QuorvShapeBuild, AThousandTrianglesMakeBucketsOfAtMostTenUnderBoxesThatHoldThem)
{
    std::vector<Vec3> vertices;
    std::vector<int32_t> indices;
    for (int i = 0; i < 1000; ++i) {
        // Lays the triangles out in 25 rows of 40, each with three vertices of its own.
        const float x = float(i % 40), z = float(i / 40);
        const int at = int(vertices.size());
        vertices.insert(vertices.end(), {Vec3(x, 0.1f * float(i % 7), z), Vec3(x + 1, 0, z), Vec3(x, 0.5f, z + 1)});
        indices.insert(indices.end(), {at, at + 1, at + 2});
    }
    CKeptShape& shape = Shape();
    ASSERT_EQ(shape.AddMesh(vertices.data(), int(vertices.size()), 8, indices.data(), int(indices.size()), nullptr, 0), 0);
    const int32_t* root = Root();
    ASSERT_NE(root, nullptr);
    // A thousand records cannot fit one bucket of ten, so the root must be a node with two
    // children.
    ASSERT_GT(root[0], 0);
    int largest = 0;
    std::vector<const int32_t*> records;
    WalkBuilt(root, root + root[0], records, &largest);
    EXPECT_EQ(records.size(), 1000u);
    EXPECT_LE(largest, 10);
    EXPECT_GE(largest, 1);
}

// A mesh alone under the identity is compiled from its own triangles, without the copy a placement
// needs: its words must be the ones the placed compile gives, negative zeros made positive as the
// placement's sums make them.
TEST_F(QuorvShapeBuild, AMeshAloneCompilesAsUnderAPlacementThatMovesNothing)
{
    Matrix44 identity;
    identity.SetIdentity();
    Matrix44 signed_zeros = identity;  // moves nothing, but is not the identity bit for bit
    // Negative zero equals zero in arithmetic but differs in its sign bit, so this matrix moves
    // nothing and still fails a bitwise comparison with the identity.
    signed_zeros.m[1] = signed_zeros.m[7] = -0.0f;
    const std::vector<std::pair<const char*, std::vector<Vec3>>> cases = {
        {"plain coordinates", {Vec3(0, 0, 0), Vec3(1, 0.5f, 0), Vec3(0, 0, 1), Vec3(2, -1, 3)}},
        {"negative zeros", {Vec3(-0.0f, 0, 0), Vec3(1, -0.0f, 0), Vec3(0, 0, -0.0f), Vec3(2, -1, 3)}},
    };
    const int32_t indices[6] = {0, 1, 2, 1, 3, 2};
    for (const auto& [what, corners] : cases) {
        std::vector<int32_t> words[2];
        for (int placed = 0; placed < 2; ++placed) {
            CKeptShape shape(m_engine.get());
            shape.AddMesh(corners.data(), 4, 8, indices, 6, nullptr, 0);
            shape.SetLastTM(placed ? &signed_zeros : &identity);
            const CompiledShape* tree = shape.GetTree();
            ASSERT_NE(tree, nullptr) << what;
            const int32_t* block = reinterpret_cast<const int32_t*>(tree);
            // The copy runs from the head of the block to the end of the root, so the header and
            // bounds are compared too. The size needs abs because a root that is a bucket stores
            // it negative.
            words[placed].assign(block, tree->Root() + std::abs(tree->Root()[0]));
        }
        EXPECT_EQ(words[0], words[1]) << what;
        // 0x80000000 is the bit pattern of -0.0f. Comparing the words as integers shows a stray
        // negative zero that a float comparison would accept as equal.
        EXPECT_EQ(std::count(words[0].begin(), words[0].end(), int32_t(0x80000000u)), 0) << what;
    }
}

// A bumpy grid of columns x rows quads, two triangles each.
void AddGrid(CQuorvCDShapeRigid& shape, int columns, int rows, float bump)
{
    std::vector<Vec3> vertices;
    for (int z = 0; z <= rows; ++z)
        for (int x = 0; x <= columns; ++x)
            vertices.emplace_back(float(x), bump * float((x * 7 + z * 3) % 5), float(z));
    std::vector<int32_t> indices;
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < columns; ++x) {
            // Each row has columns + 1 vertices. With 30 columns, the quad at x = 0, z = 1 has a =
            // 31, b = 32, c = 62 and d = 63; its two triangles share the edge from b to c.
            const int32_t a = z * (columns + 1) + x, b = a + 1, c = a + columns + 1, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    shape.AddMesh(vertices.data(), int(vertices.size()), 8, indices.data(), int(indices.size()), nullptr, 0);
}

// The engine's builder serves every compile and keeps its arrays between them: what it built
// before (a larger or smaller tree, records of other kinds, a refused build) leaves no trace.
TEST_F(QuorvShapeBuild, ATreeIsTheSameWhateverTheEngineCompiledBefore)
{
    const auto compiled = [](CQuorvPhysicsEngine* engine) {
        CKeptShape shape(engine);
        AddGrid(shape, 30, 20, 0.25f);
        const Vec3 size(3, 1, 2);
        shape.AddBox(&size);
        shape.AddSphere(2.0f);
        const CompiledShape* tree = shape.GetTree();
        // An empty result stands for a missing tree; the size check on the fresh compile keeps two
        // missing trees from passing as equal.
        if (!tree)
            return std::vector<int32_t>();
        const int32_t* block = reinterpret_cast<const int32_t*>(tree);
        return std::vector<int32_t>(block, tree->Root() + std::abs(tree->Root()[0]));
    };
    const std::vector<int32_t> fresh = compiled(m_engine.get());
    // The grid has 30 * 20 * 2 = 1200 triangles of 12 words each, before nodes, box and sphere are
    // counted.
    ASSERT_GT(fresh.size(), 1200u * 12u);

    const Vec3 nowhere(NAN, 0, 0);
    const std::vector<std::pair<const char*, std::function<void(CQuorvCDShapeRigid&)>>> before = {
        {"a mesh above the size the builder keeps", [](auto& s) { AddGrid(s, 150, 120, 0.5f); }},
        {"a smaller mesh", [](auto& s) { AddGrid(s, 10, 7, 1.0f); }},
        {"a larger kept mesh", [](auto& s) { AddGrid(s, 60, 50, 0.1f); }},
        {"primitives", [](auto& s) { s.AddSphere(1.0f); s.AddCylinder(1.0f, 3.0f); s.AddCapsule(0.5f, 2.0f); }},
        {"a mesh with a vertex that is not a number",
         [&](auto& s) {
             const Vec3 corners[3] = {Vec3(0, 0, 0), nowhere, Vec3(0, 0, 1)};
             const int32_t indices[6] = {0, 1, 2, 2, 1, 0};
             s.AddMesh(corners, 3, 8, indices, 6, nullptr, 0);
         }},
    };
    for (const auto& [what, add] : before) {
        // A new engine for each case, so the builder's arrays hold only what this one earlier
        // shape left in them.
        CQuorvPhysicsEngine engine;
        {
            CKeptShape earlier(&engine);
            add(earlier);
            // The result is ignored on purpose: the case with the NaN vertex need not give a tree,
            // and only its effect on the next compile matters.
            earlier.GetTree();
        }
        EXPECT_EQ(compiled(&engine), fresh) << "after " << what;
        // This compile follows one of the same shape, so it also covers arrays left behind by an
        // equal tree.
        EXPECT_EQ(compiled(&engine), fresh) << "twice after " << what;
    }
}

} // namespace
} // namespace quorv_test

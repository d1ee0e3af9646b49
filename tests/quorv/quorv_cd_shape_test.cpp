// The collision shape's records: the adds and typed getters, the mesh adds with their refusals,
// copies, the bounds of the tree, Clear, and the hit filling.
#include "quorv_fixture.h"

#include "mesh/meshes/mesh_sys_mem.h"
#include "render/vertex/fvf_vertex.h"
#include "scene/subdivision/scene_queries.h"

#include <cstring>

namespace quorv_test {
namespace {

// A mesh of `triangles` triangles over four vertices, every triangle tagged 100 + its index.
std::unique_ptr<CMeshSysMem> TaggedMesh(int triangles)
{
    auto mesh = std::make_unique<CMeshSysMem>();
    EXPECT_TRUE(mesh->Create(4, triangles, FVF_XYZ));
    std::vector<int> tags;
    for (int i = 0; i < triangles; ++i)
        tags.push_back(100 + i);
    // SetTriangleTags takes the tags as one list in triangle order, so three triangles carry 100,
    // 101 and 102. The mesh test finds them again in the flags word of the shape's triangle
    // records.
    EXPECT_EQ(mesh->SetTriangleTags(tags), 1);
    return mesh;
}

// A unit square in the plane y = 0, with its corners in order round the edge.
const Vec3 kQuad[4] = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)};
// The square is split along the diagonal from corner 0 to corner 2. Tests pass a smaller index
// count to use just the first triangle, or less than one.
const int32_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

using QuorvCDShape = QuorvShapeTest;

TEST_F(QuorvCDShape, PrimitivesKeepTheirParametersAndAnswerTheirKinds)
{
    // On an empty shape ordinal 0 already equals the count, so these calls check the out-of-range
    // answers: the kind is CDK_OTHER, setters and bounds return 0, and GetTree yields null instead
    // of building a tree over nothing.
    CKeptShape& shape = Shape();
    EXPECT_EQ(shape.GetPrimitiveCount(), 0);
    EXPECT_EQ(shape.GetPrimitiveKind(0), CDK_OTHER);
    Vec3 lo, hi;
    EXPECT_EQ(shape.GetBounds(&lo, &hi), 0);
    EXPECT_EQ(shape.GetTree(), nullptr);
    EXPECT_EQ(shape.SetLastFlags(1), 0);
    EXPECT_EQ(shape.GetLastPrim(), nullptr);

    // AddBox takes full edge lengths and the record keeps halves: 2, 4, 6 is stored as 1, 2, 3.
    // GetBoxSize doubles them again, so code reading params directly must not treat them as full
    // sizes.
    const Vec3 size(2, 4, 6);
    EXPECT_EQ(shape.AddBox(&size), 0);
    EXPECT_EQ(shape.AddCylinder(0.5f, 2.0f), 1);
    // The middle argument 7 is deliberately distinct, because it does not come back: GetCone
    // reports 0 for it further down.
    EXPECT_EQ(shape.AddCone(1.0f, 7.0f, 3.0f), 2);
    EXPECT_EQ(shape.AddSphere(0.25f), 3);
    EXPECT_EQ(shape.AddCapsule(0.5f, 1.0f), 4);
    const Vec3 p0(0, 0, 0), p1(2, 1, 0);
    EXPECT_EQ(shape.AddWall(&p0, &p1, 3.0f), 5);
    EXPECT_EQ(shape.GetPrimitiveCount(), 6);
    // The size is the primitive count times a fixed 116 bytes, so a changed record layout shows up
    // here.
    EXPECT_EQ(shape.GetPrimitiveDataSize(), 6 * 116);

    const ShapeRecord* box = shape.GetPrim(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->code, SHAPE_BOX);
    EXPECT_EQ(std::vector<float>(box->params, box->params + 3), (std::vector<float>{1, 2, 3}));
    Vec3 got;
    ASSERT_EQ(shape.GetBoxSize(0, &got), 1);
    EXPECT_EQ(std::vector<float>({got.x, got.y, got.z}), (std::vector<float>{2, 4, 6}));
    // second starts at -1 so that the 0 expected from GetCone must have been written by the
    // getter.
    float radius = 0, height = 0, second = -1;
    ASSERT_EQ(shape.GetCylinder(1, &radius, &height), 1);
    EXPECT_EQ(std::vector<float>({radius, height}), (std::vector<float>{0.5f, 2.0f}));
    ASSERT_EQ(shape.GetCone(2, &radius, &second, &height), 1);
    EXPECT_EQ(std::vector<float>({radius, second, height}), (std::vector<float>{1, 0, 3}));
    ASSERT_EQ(shape.GetSphereRadius(3, &radius), 1);
    EXPECT_EQ(radius, 0.25f);
    EXPECT_EQ(shape.GetBoxSize(1, &got), 0) << "not a box";
    EXPECT_EQ(shape.GetSphereRadius(0, &radius), 0);

    // Six primitives but seven entries: the capsule (4) and the wall (5) have no kind of their own
    // and answer CDK_OTHER, and ordinal 6 is past the end and answers the same. CDK_OTHER
    // therefore does not prove that a primitive exists.
    const int kinds[7] = {CDK_BOX, CDK_CYLINDER, CDK_CONE, CDK_SPHERE, CDK_OTHER, CDK_OTHER, CDK_OTHER};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(shape.GetPrimitiveKind(i), kinds[i]) << i;

    // The adds leave flags, material and the reserved word 0 and the identity placement.
    for (int i = 0; i < 6; ++i) {
        const ShapeRecord* record = shape.GetPrim(i);
        EXPECT_EQ(record->flags, 0u) << i;
        EXPECT_EQ(record->material, 0u) << i;
        EXPECT_EQ(record->reserved, 0u) << i;
        Matrix44 tm;
        ASSERT_EQ(shape.GetPrimitiveTM(i, &tm), 1);
        Matrix44 identity;
        identity.SetIdentity();
        EXPECT_EQ(std::memcmp(tm.m, identity.m, sizeof(tm.m)), 0) << i;
    }
    // A missing primitive answers -1, while a fresh one answers 0, so the two can be told apart.
    EXPECT_EQ(shape.GetPrimitiveMaterial(6), int16_t(-1)) << "an ordinal equal to the count";
    // The material is cut to its low 16 bits: 0x12345 is accepted and reads back as 0x2345.
    EXPECT_EQ(shape.SetPrimitiveMaterial(1, 0x12345), 1);
    EXPECT_EQ(uint16_t(shape.GetPrimitiveMaterial(1)), 0x2345);
    // The last primitive is the wall at ordinal 5, which is where both values are read back.
    EXPECT_EQ(shape.SetLastFlags(0x400), 1);
    EXPECT_EQ(shape.SetLastMaterial(9), 1);
    EXPECT_EQ(shape.GetPrim(5)->flags, 0x400u);
    EXPECT_EQ(shape.GetPrimitiveMaterial(5), 9);
    // The failed lookups above report through their return values and write no line to the log.
    EXPECT_EQ(shape.lines, std::vector<std::string>());
}

// A mesh added with its source fills its slot's face material map from the source's triangle
// materials, by name: a name the table lacks gets an entry, one it has (in any letter case) keeps
// it, and a face without material maps to none.
TEST_F(QuorvCDShape, AMeshMapsItsFacesToTheAIMaterialsOfTheirNames)
{
    // The table starts with one entry, spelled in capitals. The mesh lists metal first and wood
    // second, so its material numbers are the reverse of the shape's entries, and a number copied
    // straight across would give the wrong name.
    CKeptShape& shape = Shape();
    const char* const table[] = {"WOOD.tga"};
    ASSERT_EQ(shape.SetMaterials(table, 1, nullptr), 1);
    auto mesh = TaggedMesh(3);
    ASSERT_EQ(mesh->AllocMaterials(2), 1);
    mesh->SetMaterialName(0, "metal.tga");
    mesh->SetMaterialName(1, "wood.tga");
    // Face 0 uses material 1 (wood, found as entry 0), face 1 uses material 0 (metal, added as
    // entry 1), and -1 leaves face 2 without a material.
    ASSERT_EQ(mesh->SetTriangleMaterials({1, 0, -1}), 1);
    const int32_t indices[9] = {0, 1, 2, 0, 2, 3, 1, 2, 3};
    ASSERT_EQ(shape.AddMesh(kQuad, 4, 8, indices, 9, mesh.get(), 0), 0);
    EXPECT_EQ(shape.GetMaterialCount(), 2);
    EXPECT_STREQ(shape.GetMaterialName(1), "metal.tga");
    const char* name = nullptr;
    int ai = -1;
    struct t_case {
        int face;
        const char* name;  // null: no material
    };
    for (const t_case& c : {t_case{0, "WOOD.tga"}, t_case{1, "metal.tga"}, t_case{2, nullptr}}) {
        // Cleared for each face, since a name left over from the face before would hide that the
        // lookup for face 2 sets none.
        name = nullptr;
        EXPECT_EQ(shape.GetTriangleMaterial(0, c.face, &ai, nullptr, &name), c.name ? 1 : 0) << c.face;
        EXPECT_STREQ(name, c.name) << c.face;
    }
    // ai started at -1, so the 0 must have been written by one of the lookups above.
    EXPECT_EQ(ai, 0) << "no material source: AI 0";
    // A mesh without source leaves its slot without a map.
    ASSERT_EQ(shape.AddMesh(kQuad, 4, 8, indices, 9, nullptr, 0), 1);
    EXPECT_EQ(shape.GetTriangleMaterial(1, 0, &ai, nullptr, nullptr), 0);

    // New names take entries in the order faces first use them; a material no face uses takes none.
    auto second = TaggedMesh(3);
    ASSERT_EQ(second->AllocMaterials(3), 1);
    second->SetMaterialName(0, "unused.tga");
    second->SetMaterialName(1, "stone.tga");
    second->SetMaterialName(2, "moss.tga");
    // Face 0 uses material 2 and face 1 material 1, so moss becomes entry 2 and stone entry 3,
    // against their order in the mesh. The unused material 0 adds nothing, which leaves four
    // entries.
    ASSERT_EQ(second->SetTriangleMaterials({2, 1, 2}), 1);
    ASSERT_EQ(shape.AddMesh(kQuad, 4, 8, indices, 9, second.get(), 0), 2);
    EXPECT_EQ(shape.GetMaterialCount(), 4);
    EXPECT_STREQ(shape.GetMaterialName(2), "moss.tga");
    EXPECT_STREQ(shape.GetMaterialName(3), "stone.tga");
    for (const t_case& c : {t_case{0, "moss.tga"}, t_case{1, "stone.tga"}, t_case{2, "moss.tga"}}) {
        name = nullptr;
        EXPECT_EQ(shape.GetTriangleMaterial(2, c.face, &ai, nullptr, &name), 1) << c.face;
        EXPECT_STREQ(name, c.name) << c.face;
    }
}

TEST_F(QuorvCDShape, MeshesTakeSlotsAndTheirTrianglesTags)
{
    CKeptShape& shape = Shape();
    auto mesh = TaggedMesh(2);
    // The sphere goes first so that ordinals and mesh slots differ: the mesh in slot 0 is
    // primitive 1, the one in slot 1 is primitive 2. Mixing up the two numberings then fails the
    // checks.
    EXPECT_EQ(shape.AddSphere(1.0f), 0);
    ASSERT_EQ(shape.AddMesh(kQuad, 4, 8, kQuadIndices, 6, mesh.get(), 0), 1);
    // The index count is divided by three and the remainder dropped, so 5 indices give one
    // triangle. The mesh pointer is null, yet the primitive still takes a slot.
    ASSERT_EQ(shape.AddMesh(kQuad, 4, 8, kQuadIndices, 5, nullptr, 0), 2) << "5 indices: one triangle";
    EXPECT_EQ(shape.GetMeshCount(), 2);
    EXPECT_EQ(shape.GetMesh(0), mesh.get());
    EXPECT_EQ(shape.GetMeshOrdinal(0), 1);
    EXPECT_EQ(shape.GetMeshOrdinal(1), 2);
    int count = 0;
    ASSERT_EQ(shape.GetMeshTriangleCount(1, &count), 1);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(shape.GetMeshTriangleCount(2, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(shape.GetMeshTriangleCount(0, &count), 0) << "a sphere";
    // Two triangle records of 48 bytes each.
    EXPECT_EQ(shape.GetMeshTriangleDataSize(1), 96);
    std::vector<t_triangle_record> triangles(2);
    ASSERT_EQ(shape.GetMeshTriangleData(1, triangles.data()), 1);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(triangles[i].code, 0x20A);
        // The tag packs three values: the triangle index in the low 16 bits, the mesh slot from
        // bit 16 and the material in the top byte. The shift binds tighter than the or, so the
        // expected value is simply i.
        EXPECT_EQ(triangles[i].tag, i | 0u << 16) << "index, slot 0, material 0";
        EXPECT_EQ(triangles[i].flags, 100 + i) << "the mesh's triangle tag";
    }
    float corners[9];
    ASSERT_EQ(shape.GetMeshTriangle(1, 1, corners), 1);
    // Triangle 1 uses indices 0, 2, 3, and its corners come out as nine floats, x, y, z for each
    // corner in index order.
    EXPECT_EQ(std::vector<float>(corners, corners + 9), (std::vector<float>{0, 0, 0, 1, 0, 1, 0, 0, 1}));
    // A triangle index at or beyond the count finds nothing.
    for (int bad : {2, -1, 1000})
        EXPECT_EQ(shape.GetMeshTriangle(1, bad, corners), 0) << bad;
    std::vector<t_triangle_record> second(1);
    shape.GetMeshTriangleData(2, second.data());
    EXPECT_EQ(second[0].tag, 1u << 16) << "the second slot";
    EXPECT_EQ(second[0].flags, 0u) << "no mesh, no tags";

    // Ready records: the tag's index and slot cleared, material byte and flags kept; a partial
    // record is ignored and every code word becomes the triangle's.
    t_triangle_record given[2] = {triangles[0], triangles[1]};
    // This tag holds material 9, slot 3 and index 0xffff. Clearing the low 24 bits leaves
    // 0x09000000, so an index or slot from another shape does not survive the add.
    given[0].tag = 0x0903ffffu;
    given[1].code = 0x1234;
    // 100 bytes hold two whole records (96) and four spare bytes, which are the partial record.
    unsigned char bytes[100] = {};
    std::memcpy(bytes, given, sizeof(given));
    ASSERT_EQ(shape.AddMeshTriangles(bytes, 100), 3);
    ASSERT_EQ(shape.GetMeshTriangleCount(3, &count), 1);
    EXPECT_EQ(count, 2);
    shape.GetMeshTriangleData(3, triangles.data());
    EXPECT_EQ(triangles[0].tag, 0x09000000u);
    EXPECT_EQ(triangles[0].flags, 100u);
    EXPECT_EQ(triangles[1].code, 0x20A);
    EXPECT_EQ(shape.GetMeshCount(), 2) << "ready records take no slot";
    EXPECT_EQ(shape.lines, std::vector<std::string>());
}

TEST_F(QuorvCDShape, BadMeshesAreRefusedWithAnErrorAndAddNothing)
{
    CKeptShape& shape = Shape();
    // Fills all eight mesh slots. The next table runs against this full shape.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(shape.AddMesh(kQuad, 4, 8, kQuadIndices, 6, nullptr, 0), i);
    const int32_t outside[3] = {0, 1, 4};
    const int32_t negative[3] = {0, -1, 2};
    struct t_case {
        const char* what;
        int vertex_count;
        int format;
        const int32_t* indices;
        int index_count;
        const char* error;
    };
    // The shape is full for all three rows, yet the last two expect their own error and not the
    // one about a ninth mesh. The triangle and format checks must therefore come before the slot
    // check, and reordering them would change the reported reason.
    const t_case cases[] = {
        {"ninth", 4, 8, kQuadIndices, 6, "E CD-shape \"crate\": a ninth mesh is not added"},
        {"no triangles", 4, 8, kQuadIndices, 2, "E CD-shape \"crate\": a mesh without triangles is not added"},
        {"format", 4, 7, kQuadIndices, 6, "E CD-shape \"crate\": a mesh of another format than 8 is not added"},
    };
    for (const t_case& c : cases) {
        // Emptied before each call, so the comparison also shows that a refusal logs exactly one
        // line.
        shape.lines.clear();
        EXPECT_EQ(shape.AddMesh(kQuad, c.vertex_count, c.format, c.indices, c.index_count, nullptr, 0), -1) << c.what;
        EXPECT_EQ(shape.lines, std::vector<std::string>{c.error}) << c.what;
    }
    // With the slots free again, a full shape cannot be the cause of the refusals that follow.
    shape.Clear();
    // Valid indices run from 0 to the vertex count minus 1: index 4 fails with four vertices, and
    // index 2 fails when the count is given as 2 although kQuad has more. The error column stays
    // null because the loop compares one shared text.
    const t_case index_cases[] = {
        {"index past the vertices", 4, 8, outside, 3, nullptr},
        {"negative index", 4, 8, negative, 3, nullptr},
        {"vertex count short of an index", 2, 8, kQuadIndices, 3, nullptr},
    };
    for (const t_case& c : index_cases) {
        shape.lines.clear();
        EXPECT_EQ(shape.AddMesh(kQuad, c.vertex_count, c.format, c.indices, c.index_count, nullptr, 0), -1) << c.what;
        EXPECT_EQ(shape.lines,
                  std::vector<std::string>{"E CD-shape \"crate\": a mesh index outside its vertices is not added"})
            << c.what;
    }
    shape.lines.clear();
    // One byte less than a 48-byte record.
    EXPECT_EQ(shape.AddMeshTriangles(kQuad, 47), -1);
    EXPECT_EQ(shape.lines, std::vector<std::string>{"E CD-shape \"crate\": 47 bytes hold no triangle record; nothing added"});
    EXPECT_EQ(shape.GetPrimitiveCount(), 0);
    EXPECT_EQ(shape.GetMeshCount(), 0);
}

TEST_F(QuorvCDShape, CopiesOwnTheirTrianglesInASlotOfTheirOwn)
{
    auto mesh = TaggedMesh(2);
    auto source = std::make_unique<CKeptShape>(m_engine.get());
    const Vec3 size(2, 2, 2);
    // The box gets flags, material and reserved values other than 0, because a plain add leaves
    // them 0 and a copy that dropped them would go unnoticed.
    source->AddBox(&size);
    source->SetLastFlags(0x30);
    source->SetLastMaterial(7);
    source->GetLastPrim()->reserved = 5;
    ASSERT_EQ(source->AddMesh(kQuad, 4, 8, kQuadIndices, 6, mesh.get(), 0), 1);

    CKeptShape& shape = Shape();
    // Takes slot 0 of the target. The source's mesh also sits in slot 0 of its own shape, so the
    // copy has to be retagged for slot 1.
    shape.AddMesh(kQuad, 4, 8, kQuadIndices, 3, nullptr, 0);
    EXPECT_EQ(shape.AddCopy(source.get(), 2), -1) << "beyond the source's count";
    EXPECT_EQ(shape.GetPrimitiveCount(), 1);
    ASSERT_EQ(shape.AddCopy(source.get(), 0), 1);
    const ShapeRecord* box = shape.GetPrim(1);
    EXPECT_EQ(box->code, SHAPE_BOX);
    EXPECT_EQ(box->flags, 0x30u);
    EXPECT_EQ(box->material, 7u);
    EXPECT_EQ(box->reserved, 5u);

    ASSERT_EQ(shape.AddCopy(source.get(), 1), 2);
    // The triangle block is duplicated, not shared. Both shapes can then be destroyed in either
    // order.
    EXPECT_NE(shape.GetPrim(2)->triangles, source->GetPrim(1)->triangles);
    EXPECT_EQ(shape.GetMeshCount(), 2);
    EXPECT_EQ(shape.GetMesh(1), mesh.get());
    EXPECT_EQ(shape.GetMeshOrdinal(1), 2);
    std::vector<t_triangle_record> triangles(2);
    shape.GetMeshTriangleData(2, triangles.data());
    EXPECT_EQ(triangles[1].tag, 1u | 1u << 16) << "the copy's own slot";
    EXPECT_EQ(triangles[1].flags, 101u);
    source.reset();  // the copy's triangles stay its own
    float corners[9];
    EXPECT_EQ(shape.GetMeshTriangle(2, 1, corners), 1);
    // Element 3 is the x of the second corner, vertex 2 of the square, which is 1.
    EXPECT_EQ(corners[3], 1.0f);

    // A copy within the shape, up to the eighth slot; a ninth is refused.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(shape.AddCopy(&shape, 2), 3 + i);
    shape.lines.clear();
    EXPECT_EQ(shape.AddCopy(&shape, 2), -1);
    EXPECT_EQ(shape.lines,
              std::vector<std::string>{"E CD-shape \"crate\": a copy of a mesh would be a ninth mesh; nothing added"});
    // One mesh, one box, the first mesh copy and six more make nine; the refused copy left no
    // record behind.
    EXPECT_EQ(shape.GetPrimitiveCount(), 9);
}

TEST_F(QuorvCDShape, BoundsOfTheTreeUnderATransform)
{
    CKeptShape& shape = Shape();
    const Vec3 size(2, 4, 6);
    shape.AddBox(&size);
    float box[6];
    // GetBoundsBox does not build a tree by itself; it returns 0 until Build or GetTree has made
    // one.
    EXPECT_EQ(shape.GetBoundsBox(box), 0) << "no tree yet";
    ASSERT_EQ(shape.Build(), 1);
    ASSERT_EQ(shape.GetBoundsBox(box), 1);
    // The six floats are the centre followed by the half extents.
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{0, 0, 0, 1, 2, 3}));
    // The expected values show the x and y half extents trading places: 1, 2, 3 becomes 2, 1, 3
    // round the centre (10, 20, 30). The minimum x is then 10 - 2 = 8 and the maximum 12.
    const Matrix44 turn = Placement(2, 1, Vec3(10, 20, 30));
    Vec3 lo, hi;
    ASSERT_EQ(shape.GetTransformedBounds(turn.m, &lo, &hi), 1);
    EXPECT_EQ(std::vector<float>({lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}), (std::vector<float>{8, 19, 27, 12, 21, 33}));
    ASSERT_EQ(shape.GetTransformedBoundsBox(turn.m, box), 1);
    EXPECT_EQ(std::vector<float>(box, box + 6), (std::vector<float>{10, 20, 30, 2, 1, 3}));
    ASSERT_NE(shape.GetScratch(), nullptr);

    // A changed placement leaves the old tree until Invalidate or Build.
    const CompiledShape* tree = shape.GetTree();
    const Matrix44 moved = Placement(0, 0, Vec3(5, 0, 0));
    ASSERT_EQ(shape.SetPrimitiveTM(0, &moved), 1);
    EXPECT_EQ(shape.GetTree(), tree);
    ASSERT_EQ(shape.GetBounds(&lo, &hi), 1);
    // Still the old minimum, 0 - 1, although the box has moved to x = 5.
    EXPECT_EQ(lo.x, -1.0f);
    shape.Invalidate();
    // After Invalidate the bounds stay unavailable until GetTree builds the tree anew; the minimum
    // x is then 5 - 1 = 4.
    EXPECT_EQ(shape.GetBounds(&lo, &hi), 0);
    EXPECT_EQ(shape.GetScratch(), nullptr) << "no scratch block without a tree";
    ASSERT_NE(shape.GetTree(), nullptr);
    shape.GetBounds(&lo, &hi);
    EXPECT_EQ(lo.x, 4.0f);
}

TEST_F(QuorvCDShape, ClearGivesTheRecordsBackAndLeavesAnEmptyUsableShape)
{
    CKeptShape& shape = Shape();
    shape.AddSphere(1.0f);
    shape.AddMesh(kQuad, 4, 8, kQuadIndices, 6, nullptr, 0);
    ASSERT_NE(shape.GetTree(), nullptr);
    // Taken after the adds and the tree build. Clear gives back the records of the sphere and the
    // mesh, and the two new spheres use just as many, so an equal count afterwards means that
    // nothing leaked.
    const int used = m_engine->m_shapeRecords.GetCount();
    shape.Clear();
    EXPECT_EQ(shape.GetPrimitiveCount(), 0);
    EXPECT_EQ(shape.GetMeshCount(), 0);
    EXPECT_EQ(shape.GetTree(), nullptr);
    // The shape still has a valid head after Clear, so it can take primitives without being set up
    // again.
    EXPECT_GE(shape.GetHead(), 0);
    EXPECT_EQ(shape.AddSphere(2.0f), 0);
    EXPECT_EQ(shape.AddSphere(3.0f), 1);
    EXPECT_EQ(m_engine->m_shapeRecords.GetCount(), used) << "the freed records are taken again";
    float radius = 0;
    shape.GetSphereRadius(1, &radius);
    EXPECT_EQ(radius, 3.0f);
}

TEST_F(QuorvCDShape, RecordsSurviveThePoolGrowingUnderManyShapes)
{
    // Twenty shapes with ten spheres each make 200 records, filled shape after shape, so the early
    // shapes must stay intact while the pool grows for the later ones. Each radius is unique, such
    // as 304 for sphere 4 of shape 3, so a record that ended up in the wrong shape is noticed.
    std::vector<std::unique_ptr<CKeptShape>> shapes;
    for (int s = 0; s < 20; ++s) {
        shapes.push_back(std::make_unique<CKeptShape>(m_engine.get()));
        for (int i = 0; i < 10; ++i)
            shapes.back()->AddSphere(float(100 * s + i));
    }
    EXPECT_EQ(m_engine->m_shapeRecords.GetCapacity(), 256);
    for (int s = 0; s < 20; s += 3) {
        for (int i = 0; i < 10; ++i) {
            float radius = -1;
            ASSERT_EQ(shapes[size_t(s)]->GetSphereRadius(i, &radius), 1);
            EXPECT_EQ(radius, float(100 * s + i));
        }
    }
}

TEST_F(QuorvCDShape, FillTraceHitNamesTheFaceAndMaterial)
{
    t_trace_hit hit;
    // Filled with a non-null pointer and a 5 so that the clearing done by FillTraceHit can be
    // seen. The pointer is just a marker.
    hit.mesh_hit.mesh = reinterpret_cast<CMesh*>(&hit);
    hit.mesh_hit.cleared = 5;
    t_trace_query query;
    query.hits = &hit;
    t_triangle_record triangle{};
    triangle.code = kCompiledTriangleCode;
    // Triangle 7, mesh slot 2, material 9. The hit reports 7 and 9, while its mesh pointer stays
    // null even though the tag names a slot.
    triangle.tag = 7 | 2 << 16 | 9u << 24;
    int32_t words[12];
    std::memcpy(words, &triangle, sizeof(words));
    EXPECT_EQ(CQuorvCDShapeRigid::FillTraceHit(words, &query), 1);
    EXPECT_EQ(hit.mesh_hit.triangle, 7);
    EXPECT_EQ(hit.mesh_hit.tag, 9u);
    EXPECT_EQ(hit.mesh_hit.mesh, nullptr);
    EXPECT_EQ(hit.mesh_hit.cleared, 0);

    // The first word tells FillTraceHit which layout it has. A box keeps its tag in word 17, where
    // the top byte 3 becomes the hit's tag; the low part 4 is not a triangle, so the index is -1.
    // The same hit is reused, so the old 7 has to be overwritten.
    int32_t box[19] = {CompiledPrimCode(PRIM_OBB)};
    box[17] = 4 | 3u << 24;
    EXPECT_EQ(CQuorvCDShapeRigid::FillTraceHit(box, &query), 1);
    EXPECT_EQ(hit.mesh_hit.triangle, -1);
    EXPECT_EQ(hit.mesh_hit.tag, 3u);
}

} // namespace
} // namespace quorv_test

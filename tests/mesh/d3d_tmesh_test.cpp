// The triangle mesh and its d3dmesh record: versions and tags, formats
// without normals, the optimised flag and option bits, material order and
// contiguous ranges, nested locks, the shader path rule, the two forms and
// the saved record, the optimiser keeping every triangle's positions, and
// records refused at their limits.
#include "device_mesh_fixture.h"

#include "render/buffers/vertex_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace mesh_test {
namespace {

// A vertex of format 1034 at (x, y, z) facing up, with u, v from x, z.
std::string Vertex1034(float x, float y, float z)
{
    // The order is position, normal (0, 1, 0), then u and v. Positions are written with six
    // decimals while the normal is written as bare digits, and the colour test below relies on
    // that to find the normal in the text.
    return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + " 0 1 0 " + std::to_string(x) +
           " " + std::to_string(z);
}

// An n x n grid of quads over n + 1 squared vertices, in one material, triangles row by row.
t_d3d_record_text GridRecord(int n, const std::string& shader = "plain.shader")
{
    t_d3d_record_text record;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            record.vertices.push_back(Vertex1034(float(x), 0, float(z)));
    t_d3d_record_text::t_block block{shader, {}};
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            // Vertices lie row by row, so the one at (x, z) has index z * (n + 1) + x. a and b are
            // neighbours in x, c and d are the same two one row further in z. The triangles a c b
            // and b c d share the edge b-c; for n = 1 they are 0 2 1 and 1 2 3.
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            block.indices.insert(block.indices.end(), {a, c, b, b, c, d});
        }
    record.materials.push_back(block);
    record.tags.assign(block.indices.size() / 3, 0);
    // Gives the triangles of these small grids different tags (0, 7, 14 and so on), so a tag that
    // ends up on the wrong triangle is noticed.
    for (size_t t = 0; t < record.tags.size(); ++t)
        record.tags[t] = int(t * 7 % 65536);
    return record;
}

using TriangleSet = std::vector<std::array<float, 9>>;

// The triangles' corner positions, sorted: equal for any face order, corner order kept.
TriangleSet SortedTriangles(const std::vector<Vec3>& corners)
{
    // One entry holds the nine coordinates of a triangle. Its corners are not sorted, so a
    // triangle with flipped or rotated corners compares as different, while duplicates of a
    // triangle are kept and counted.
    TriangleSet triangles;
    for (size_t i = 0; i + 2 < corners.size(); i += 3) {
        std::array<float, 9> t{};
        for (int k = 0; k < 3; ++k) {
            t[size_t(k) * 3] = corners[i + size_t(k)].x;
            t[size_t(k) * 3 + 1] = corners[i + size_t(k)].y;
            t[size_t(k) * 3 + 2] = corners[i + size_t(k)].z;
        }
        triangles.push_back(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

TEST_F(DeviceMeshTest, VersionsTwoAndFourCarryTagsAndThreeDoesNot)
{
    struct t_case {
        int version;
        bool tags;
    } cases[] = {{2, true}, {3, false}, {4, true}, {5, true}};
    for (const t_case& c : cases) {
        t_d3d_record_text record = GridRecord(1);
        record.version = c.version;
        // Both tags are above 32767, so they survive only if read and kept as unsigned 16-bit
        // values.
        record.tags = {40000, 65535};
        auto mesh = LoadD3D(record.Text(), false);
        ASSERT_TRUE(mesh) << c.version << TakeErrors();
        EXPECT_EQ(mesh->GetNumTriangles(), 2);
        // The sum is compared because the optimiser may have swapped the two triangles. A version
        // without tags leaves both at 0.
        EXPECT_EQ(mesh->GetTriangleTag(0) + mesh->GetTriangleTag(1), c.tags ? 40000 + 65535 : 0) << c.version;
    }
}

TEST_F(DeviceMeshTest, ARecordWithoutNormalsLoadsZeroNormalsAndZeroPackedNormals)
{
    t_d3d_record_text record = GridRecord(1);
    record.format = 1032;  // XYZ + UV0
    record.vertices = {"0 0 0 0 0", "1 0 0 1 0", "0 0 1 0 1", "1 0 1 1 1"};
    auto mesh = LoadD3D(record.Text(), false);
    ASSERT_TRUE(mesh) << TakeErrors();
    // The mesh keeps one memory format whatever the record used, so the missing normals have to be
    // filled in.
    EXPECT_EQ(mesh->GetFVF(), CD3DTMesh::kMemoryFormat);
    const std::vector<uint8_t> bytes = VertexBytes(mesh.get());
    for (int v = 0; v < 4; ++v) {
        float normal[3], uv[2];
        // A vertex in memory takes 32 bytes: position at 0, normal at 12, u and v at 24.
        std::memcpy(normal, bytes.data() + v * 32 + 12, 12);
        std::memcpy(uv, bytes.data() + v * 32 + 24, 8);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[1], 0.0f);
        EXPECT_EQ(normal[2], 0.0f);
        // The record's coordinates are all 0 or 1. Any other value would mean that u and v were
        // read from the wrong place after the normals were left out.
        EXPECT_TRUE(uv[0] == 0.0f || uv[0] == 1.0f);
    }
    // Zero normals pack to the word 0, which unpacks as (0, 0, 1).
    Vec3 corners[3];
    mesh->GetTriangleNormals(0, &corners[0], &corners[1], &corners[2]);
    for (const Vec3& n : corners) {
        EXPECT_EQ(n.x, 0.0f);
        EXPECT_EQ(n.y, 0.0f);
        EXPECT_EQ(n.z, 1.0f);
    }
}

TEST_F(DeviceMeshTest, TheOptimiserRunsOnceAndNeverUnderOptionBitFour)
{
    const t_d3d_record_text grid = GridRecord(6);
    t_d3d_record_text done = grid;
    // A record already marked as optimised is loaded in file order, which makes this mesh the
    // reference for the other two.
    done.optimized = 1;
    auto as_read = LoadD3D(done.Text(), false);
    auto optimised = LoadD3D(grid.Text(), false);
    auto forbidden = LoadD3D(grid.Text(), false, "DATA\\MODELS\\TEST\\mesh.mdl", CMesh::OPTION_NO_OPTIMIZE);
    ASSERT_TRUE(as_read && optimised && forbidden) << TakeErrors();
    EXPECT_EQ(as_read->IsOptimized(), 1);
    EXPECT_EQ(optimised->IsOptimized(), 1);
    EXPECT_EQ(forbidden->IsOptimized(), 0);
    const std::vector<uint16_t> file_order = IndexList(as_read.get());
    EXPECT_EQ(IndexList(forbidden.get()), file_order);
    EXPECT_NE(IndexList(optimised.get()), file_order);
    // The optimised mesh draws the same triangles, corner order kept, from moved vertices.
    EXPECT_EQ(SortedTriangles(CornerPositions(optimised.get())), SortedTriangles(CornerPositions(as_read.get())));
    // The vertices were reordered as well, so the indices of the two meshes cannot be compared
    // directly.
    EXPECT_NE(VertexBytes(optimised.get()), VertexBytes(as_read.get()));
    // Tags follow their triangles: the saved record reads back with each tag on its triangle.
    auto reloaded = Reload(optimised.get(), false);
    ASSERT_TRUE(reloaded);
    // Comparing index by index also requires that saving and loading leave the triangle order
    // alone.
    for (int t = 0; t < optimised->GetNumTriangles(); ++t)
        EXPECT_EQ(reloaded->GetTriangleTag(t), optimised->GetTriangleTag(t));
}

TEST_F(DeviceMeshTest, MaterialsSharingVerticesHaveOnlyTheirFacesReordered)
{
    t_d3d_record_text record = GridRecord(4);
    // Split the grid's triangles between two shaders, alternating: both use every vertex.
    t_d3d_record_text::t_block even{"a.shader", {}}, odd{"b.shader", {}};
    const std::vector<int>& all = record.materials[0].indices;
    // Even triangles go to one material and odd ones to the other. The two triangles of a quad
    // then lie in different materials and share the edge between them.
    for (size_t t = 0; t < all.size() / 3; ++t)
        (t % 2 ? odd : even).indices.insert((t % 2 ? odd : even).indices.end(), all.begin() + long(t * 3),
                                           all.begin() + long(t * 3 + 3));
    record.materials = {even, odd};
    t_d3d_record_text done = record;
    // Marked as optimised so that the reference keeps the vertices and faces as the record has
    // them.
    done.optimized = 1;
    auto reference = LoadD3D(done.Text(), false);
    auto mesh = LoadD3D(record.Text(), false);
    ASSERT_TRUE(reference && mesh) << TakeErrors();
    const std::string log = TakeLines();
    // The message must appear exactly once for the mesh, although two materials are affected.
    const size_t first = log.find("share vertices");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("share vertices", first + 1), std::string::npos) << log;
    // Moving vertices to suit one material would disturb the other, so the vertex buffer has to
    // match the reference byte for byte. Faces may still change order within their material.
    EXPECT_EQ(VertexBytes(mesh.get()), VertexBytes(reference.get()));
    EXPECT_EQ(SortedTriangles(CornerPositions(mesh.get())), SortedTriangles(CornerPositions(reference.get())));
}

TEST_F(DeviceMeshTest, PlainMaterialsComeFirstWithContiguousRangesAndBoxes)
{
    // Registered under the full path that the short name alpha.shader resolves to in the mesh's
    // own folder.
    m_shaders->AddNamedShader("DATA\\MODELS\\TEST\\alpha.shader", kAlphaTestShader);
    t_d3d_record_text record;
    // Each vertex has its index as x, so the x range of a box tells which vertices went into it.
    for (int i = 0; i < 9; ++i)
        record.vertices.push_back(Vertex1034(float(i), float(i % 3), 0));
    // The alpha material stands second in the record and has to end up third. The ranges then
    // start at 0, at 3 after the three indices of plain1, and at 9 after the six of plain2.
    record.materials = {{"plain1.shader", {0, 1, 2}}, {"alpha.shader", {3, 4, 5}}, {"plain2.shader", {6, 7, 8, 6, 8, 7}}};
    record.tags = {1, 2, 3, 4};
    auto mesh = LoadD3D(record.Text(), false);
    ASSERT_TRUE(mesh) << TakeErrors();
    ASSERT_EQ(mesh->GetMaterialCount(), 3);
    EXPECT_STREQ(mesh->GetMaterialName(0), "plain1.shader");
    EXPECT_STREQ(mesh->GetMaterialName(1), "plain2.shader");
    EXPECT_STREQ(mesh->GetMaterialName(2), "alpha.shader");
    EXPECT_EQ(mesh->GetMaterial(0).first_index, 0);
    EXPECT_EQ(mesh->GetMaterial(1).first_index, 3);
    EXPECT_EQ(mesh->GetMaterial(2).first_index, 9);
    EXPECT_EQ(mesh->GetGroupFirst(CMesh::GROUP_PLAIN), 0);
    EXPECT_EQ(mesh->GetGroupCount(CMesh::GROUP_PLAIN), 2);
    EXPECT_EQ(mesh->HasClass1Materials(), 1);
    // The alpha triangle moved last with its tag and material; its box is its own.
    EXPECT_EQ(mesh->GetTriangleTag(3), 2);
    EXPECT_EQ(mesh->GetTriangleMaterial(3), 2);
    EXPECT_EQ(mesh->GetMaterial(2).box_min.x, 3.0f);
    EXPECT_EQ(mesh->GetMaterial(2).box_max.x, 5.0f);
    EXPECT_EQ(mesh->GetMaterial(1).box_min.x, 6.0f);
    // The highest vertex index in use, inclusive: plain2 uses vertices 6 to 8.
    EXPECT_EQ(mesh->GetMaterial(1).max_vertex, 8);
}

TEST_F(DeviceMeshTest, LocksNestAndTheLastUnlockReleases)
{
    auto mesh = LoadD3D(GridRecord(1).Text(), false);
    ASSERT_TRUE(mesh);
    int stride = 0;
    void* first = mesh->LockVertices(&stride, 0);
    void* second = mesh->LockVertices(&stride, 0);
    // A nested lock answers the same address and adds to a count; it does not map the buffer a
    // second time.
    EXPECT_EQ(first, second);
    EXPECT_EQ(stride, 32);
    mesh->UnlockVertices(0);
    // One of two locks is still open here, so the data has to stay mapped until the second unlock.
    EXPECT_NE(mesh->GetVertexBuffer()->GetLockedData(), nullptr);
    mesh->UnlockVertices(0);
    EXPECT_EQ(mesh->GetVertexBuffer()->GetLockedData(), nullptr);
    EXPECT_EQ(mesh->UnlockVertices(0), 1);  // one unlock too many is harmless
}

TEST_F(DeviceMeshTest, ShaderNamesUnderDataModelsStayAndOthersFollowTheFile)
{
    t_d3d_record_text record = GridRecord(1, "x.shader");
    record.materials.push_back({"data\\models\\props\\crate.shader", {0, 1, 2}});
    // Cuts the first material to one triangle. Together with the triangle just added that makes
    // two again, matching the two tags of the grid.
    record.materials[0].indices.resize(3);
    ASSERT_TRUE(LoadD3D(record.Text(), false, "DATA\\MODELS\\CARS\\car.mdl")) << TakeErrors();
    // The bare name gets the folder of the model file. The second name already starts at the
    // models folder, matched without regard to case, and is kept exactly as written.
    const std::vector<std::string> expected = {"DATA\\MODELS\\CARS\\x.shader", "data\\models\\props\\crate.shader"};
    EXPECT_EQ(m_shaders->LoadedNames(), expected);
}

TEST_F(DeviceMeshTest, BothFormsLoadAlikeAndSavedRecordsLoadBackIdentically)
{
    t_d3d_record_text record = GridRecord(3);
    record.format = 1034 | FVF_DIFFUSE;
    for (std::string& vertex : record.vertices) {
        const size_t normal = vertex.find(" 0 1 0 ");
        // The search text is seven characters long, so the colour lands right before u. Its value
        // is above 2147483647 and would not fit in a signed 32-bit integer.
        vertex.insert(normal + 7, "4278190335 ");  // colour after the normal
    }
    auto text = LoadD3D(record.Text(), false);
    ASSERT_TRUE(text) << TakeErrors();
    // Reference bytes: whichever form the mesh went through, saving it again must reproduce them
    // exactly. A reload that optimised the mesh once more or lost a field would show here.
    const std::string binarized_bytes = SaveBytes(text.get(), true);
    for (bool binarized : {false, true}) {
        auto again = Reload(text.get(), binarized);
        ASSERT_TRUE(again) << binarized << TakeErrors();
        EXPECT_EQ(VertexBytes(again.get()), VertexBytes(text.get()));
        EXPECT_EQ(IndexList(again.get()), IndexList(text.get()));
        EXPECT_EQ(again->GetMaterialCount(), text->GetMaterialCount());
        for (int t = 0; t < text->GetNumTriangles(); ++t)
            EXPECT_EQ(again->GetTriangleTag(t), text->GetTriangleTag(t));
        EXPECT_EQ(SaveBytes(again.get(), true), binarized_bytes);
    }
}

TEST_F(DeviceMeshTest, RecordsOutsideTheLimitsAreRefusedAsSyntaxErrors)
{
    // Each case changes one thing in a valid record of 4 vertices, 2 triangles and 2 tags. Index 4
    // is the first one past the last vertex, and a count of 3 does not match the two triangles
    // that the materials hold.
    struct t_case {
        const char* what;
        void (*change)(t_d3d_record_text&);
    } cases[] = {
        {"a tag above 65535", [](t_d3d_record_text& r) { r.tags[0] = 65536; }},
        {"an index at the vertex count", [](t_d3d_record_text& r) { r.materials[0].indices[2] = 4; }},
        {"triangle counts short of the header", [](t_d3d_record_text& r) { r.triangle_count = 3; }},
        {"a negative triangle count", [](t_d3d_record_text& r) { r.triangle_count = -2; }},
        {"blend weights", [](t_d3d_record_text& r) { r.format = 1034 | FVF_WEIGHT1; }},
        {"a name that is a number", [](t_d3d_record_text& r) { r.materials[0].name = "\" 7 \""; }},
        {"a string for a vertex value", [](t_d3d_record_text& r) { r.vertices[1] = "0 \"x\" 0 0 1 0 0 0"; }},
        {"256 materials",
         [](t_d3d_record_text& r) {
             r.materials.assign(256, {"m.shader", {}});
             // The first material keeps both triangles and the others are empty, so the triangle
             // count still agrees with the header and the number of materials is what gets the
             // record refused.
             r.materials[0].indices = {0, 1, 2, 1, 2, 3};
         }},
    };
    for (const t_case& c : cases) {
        t_d3d_record_text record = GridRecord(1);
        c.change(record);
        EXPECT_FALSE(LoadD3D(record.Text(), false)) << c.what;
        // The refusal has to come from the parser, with a line number, and not from a later stage
        // of loading.
        EXPECT_NE(TakeErrors().find("Syntax error on line "), std::string::npos) << c.what;
    }
    // Vertex counts past 65536 or below 0 never reach a buffer.
    for (const char* header : {"{ 4 1034 65537 1 ", "{ 4 1034 -1 1 "}) {
        // Indices are 16 bits wide and reach vertices 0 to 65535, so 65536 is the largest usable
        // count. The text stops after the header because the count has to be rejected there.
        EXPECT_FALSE(LoadD3D(header, false));
        EXPECT_NE(TakeErrors().find("Syntax error on line 1"), std::string::npos) << header;
    }
}

TEST_F(DeviceMeshTest, ReleasedBuffersKeepTracesAndAreRefusedWhileLocked)
{
    auto mesh = LoadD3D(GridRecord(2).Text(), false);
    ASSERT_TRUE(mesh);
    const int full_size = mesh->GetMemorySize();
    int stride = 0;
    // An open lock means a caller still holds a pointer into the buffer, so the release must be
    // refused and must leave the buffer in place.
    ASSERT_TRUE(mesh->LockIndices(&stride, 1));
    EXPECT_EQ(mesh->ReleaseDeviceBuffers(), 0);
    EXPECT_TRUE(mesh->GetIndexBuffer());
    mesh->UnlockIndices(0);
    EXPECT_EQ(mesh->ReleaseDeviceBuffers(), 1);
    EXPECT_FALSE(mesh->GetVertexBuffer() || mesh->GetIndexBuffer() || mesh->GetDeviceVertexBuffer());
    // After the release a lock answers null, which callers have to expect.
    EXPECT_EQ(mesh->LockVertices(&stride, 1), nullptr);
    // What is freed is 9 vertices of 32 bytes and 8 triangles of three 2-byte indices: 288 + 48 =
    // 336 bytes.
    EXPECT_EQ(mesh->GetMemorySize(), full_size - 9 * 32 - 6 * 8);
    CMesh::t_trace_hit hit;
    // The trace runs straight down through the flat grid at y = 0 and still hits, so it works from
    // data kept outside the device buffers. The triangle count survives for the same reason.
    EXPECT_EQ(mesh->TraceLine2(Vec3(1.5f, 1, 0.5f), Vec3(1.5f, -1, 0.5f), MESH_TRACE_TWO_SIDED, &hit), 1);
    EXPECT_EQ(mesh->GetNumTriangles(), 8);
    EXPECT_EQ(mesh->ReleaseDeviceBuffers(), 1);  // a second release finds nothing to free
}

} // namespace
} // namespace mesh_test

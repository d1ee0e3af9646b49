// Mesh traces and primitive queries: the tree and the brute-force traces at their tolerances,
// back faces, ties and modes, the shader filters and their counters, the profiling counters,
// meshes without a model, box and sphere queries with their limits and the cache, packed
// normals and the bounding volumes.
#include "foundation/perf/perf_monitor.h"
#include "mesh/base/normal_pack.h"
#include "mesh_base_fixture.h"
#include "platform/collkit/collkit_colliders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Unit squares in the planes z = heights, two triangles each, facing +z (counter-clockwise seen
// from above), in the order given.
t_test_mesh Squares(std::initializer_list<float> heights)
{
    // Square k adds triangles 2k and 2k + 1, and the tests below depend on this numbering. In
    // Squares({0, 0, 0.5}), triangle 4 is the first half of the top square. The shared diagonal
    // runs along x = y, so a ray at (0.75, 0.25) meets only the first triangle of a square, while
    // one at (0.25, 0.25) lands on the edge of both.
    t_test_mesh mesh;
    for (float z : heights) {
        const uint16_t a = mesh.Add({0, 0, z}), b = mesh.Add({1, 0, z}), c = mesh.Add({1, 1, z}), d = mesh.Add({0, 1, z});
        mesh.Triangle(a, b, c);
        mesh.Triangle(a, c, d);
    }
    return mesh;
}

// The three traces of a mesh: through the tree, and over its arrays with 16- and 32-bit indices.
enum ETrace { TREE, BRUTE16, BRUTE32 };

// The source must be the mesh that `mesh` was built from, since the brute-force traces read its
// arrays while the tree trace uses only the mesh itself. It must also hold bare positions: the
// stride of 12 bytes is three floats, so a Grid with its normals would be read wrongly here.
int Trace(ETrace kind, CMesh& mesh, const t_test_mesh& source, const Vec3& start, const Vec3& end, uint32_t flags,
          CMesh::t_trace_hit* hit)
{
    // Widened copy of the 16-bit indices, so both brute-force traces walk the same triangles in
    // the same order.
    const std::vector<uint32_t> wide(source.indices.begin(), source.indices.end());
    const int triangles = int(source.indices.size() / 3);
    switch (kind) {
    case TREE: return mesh.TraceLine2(start, end, flags, hit);
    case BRUTE16:
        return mesh.TraceLineBruteForce(source.words.data(), source.indices.data(), 12, triangles, start, end, flags, hit);
    case BRUTE32:
        return mesh.TraceLineBruteForce2(source.words.data(), wide.data(), 12, triangles, start, end, flags, hit);
    }
    // Reached only by a value outside the enum; the three cases above return.
    return 0;
}

// A trace query from start to end into the hit records.
CMesh::t_trace_query Query(const Vec3& start, const Vec3& end, uint32_t flags, CMesh::t_trace_hit* hits,
                           int capacity = 1)
{
    // The query keeps pointers to start and end, not copies. Callers must pass named vectors that
    // live until the trace has run; a temporary would be gone once this function's call expression
    // ends.
    CMesh::t_trace_query query;
    query.start = &start;
    query.end = &end;
    query.flags = flags;
    query.hits = hits;
    query.capacity = capacity;
    return query;
}

using MeshTraceTest = MeshTest;

// The rows bracket the slack at the end of the ray. The tree accepts an end 0.0008 short and
// refuses 0.0015 and 0.005. The brute-force traces accept 0.05% of the length and refuse 0.15%
// (0.0015 of 1) and 0.2%. A change to either tolerance beyond these brackets flips a row.
TEST_F(MeshTraceTest, TracesMeetFacesWithinTheirTolerances)
{
    const t_test_mesh source = Squares({0.0f});
    auto mesh = MakeSysMesh(source);
    ASSERT_NE(mesh, nullptr);
    // The columns tree and brute are the expected return values; the 16- and 32-bit traces share
    // one. The row beside the face is traced two-sided, so its miss can only come from the
    // position and not from the side the ray starts on.
    const struct {
        const char* what;
        Vec3 start, end;
        uint32_t flags;
        int tree, brute;
    } cases[] = {
        {"ends exactly on the face", Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, 0), 0, 1, 1},
        {"0.05% of 10 short", Vec3(0.25f, 0.25f, 10), Vec3(0.25f, 0.25f, 0.005f), 0, 0, 1},
        {"0.2% of 10 short", Vec3(0.25f, 0.25f, 10), Vec3(0.25f, 0.25f, 0.02f), 0, 0, 0},
        {"0.0008 short", Vec3(0.25f, 0.25f, 10), Vec3(0.25f, 0.25f, 0.0008f), 0, 1, 1},
        {"0.0015 short of 1", Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, 0.0015f), 0, 0, 0},
        {"from the back", Vec3(0.25f, 0.25f, -1), Vec3(0.25f, 0.25f, 1), 0, 0, 0},
        {"from the back, two-sided", Vec3(0.25f, 0.25f, -1), Vec3(0.25f, 0.25f, 1), 0x1, 1, 1},
        {"beside the face", Vec3(1.5f, 0.25f, 1), Vec3(1.5f, 0.25f, -1), 0x1, 0, 0},
    };
    for (const auto& c : cases) {
        for (ETrace kind : {TREE, BRUTE16, BRUTE32}) {
            CMesh::t_trace_hit hit;
            EXPECT_EQ(Trace(kind, *mesh, source, c.start, c.end, c.flags, &hit), kind == TREE ? c.tree : c.brute)
                << c.what << " " << kind;
        }
    }
    // Reversed winding turns the front into the back for the brute-force traces; the tree trace
    // reports the reversed normal.
    for (ETrace kind : {BRUTE16, BRUTE32}) {
        CMesh::t_trace_hit hit;
        // With 0x200 the ray from above, which hit without the flag, now meets a back face and
        // misses. The same face is then hit from below, and its normal points down, towards the
        // start of that ray.
        EXPECT_EQ(Trace(kind, *mesh, source, Vec3(0.25f, 0.25f, 1), Vec3(0.25f, 0.25f, -1), 0x200, &hit), 0);
        ASSERT_EQ(Trace(kind, *mesh, source, Vec3(0.25f, 0.25f, -1), Vec3(0.25f, 0.25f, 1), 0x202, &hit), 1);
        EXPECT_EQ(hit.normal.z, -1.0f);
    }
    CMesh::t_trace_hit hit;
    // For the tree the same flag leaves the front hittable from above and only turns the normal.
    // The ray stands at x = 0.75, y = 0.25, off the diagonal, so the triangle number checked below
    // is definite.
    ASSERT_EQ(mesh->TraceLine2(Vec3(0.75f, 0.25f, 1), Vec3(0.75f, 0.25f, -1), 0x202, &hit), 1);
    EXPECT_EQ(hit.normal.z, -1.0f);
    ASSERT_EQ(mesh->TraceLine2(Vec3(0.75f, 0.25f, 1), Vec3(0.75f, 0.25f, -1), 0x100, &hit), 1);
    EXPECT_EQ(hit.normal.z, 1.0f);
    // Exact comparison is fine here: the face lies halfway between z = 1 and z = -1, and 0.5 has
    // no rounding error in a float.
    EXPECT_EQ(hit.point.z, 0.0f);
    EXPECT_EQ(hit.triangle, 0);
    EXPECT_EQ(hit.mesh, mesh.get());
    EXPECT_GT(hit.prim_tests, 0u);
}

TEST_F(MeshTraceTest, TiesFirstHitsAndAllHits)
{
    // Two copies of one square, then a square above both.
    const t_test_mesh source = Squares({0.0f, 0.0f, 0.5f});
    auto mesh = MakeSysMesh(source);
    ASSERT_NE(mesh, nullptr);
    // Tag = triangle + 10, so a tag can't be mistaken for a triangle number in the checks.
    ASSERT_EQ(mesh->SetTriangleTags({10, 11, 12, 13, 14, 15}), 1);
    const Vec3 above(0.75f, 0.25f, 1), below(0.75f, 0.25f, -1);
    for (ETrace kind : {TREE, BRUTE16, BRUTE32}) {
        CMesh::t_trace_hit hit;
        // From below, triangles 0 and 2 coincide at z = 0 and are equally near, ahead of triangle
        // 4 at 0.5. The faces look up, so the ray needs 0x1 to meet them from behind.
        ASSERT_EQ(Trace(kind, *mesh, source, below, above, 0x1, &hit), 1);
        EXPECT_EQ(hit.triangle, 0) << "the tie goes to the earlier triangle " << kind;
        EXPECT_EQ(hit.tag, 10u);
        // From above, triangle 4 is 0.5 away and the two copies are 1 away, so the last triangle
        // in the arrays must win over the earlier ones.
        ASSERT_EQ(Trace(kind, *mesh, source, above, below, 0, &hit), 1);
        EXPECT_EQ(hit.triangle, 4) << "nearest " << kind;
        EXPECT_EQ(hit.point.z, 0.5f);
    }
    for (ETrace kind : {BRUTE16, BRUTE32}) {
        CMesh::t_trace_hit hit;
        // Flag 0x4 ends the walk at the first triangle that is hit. Triangle 0 is on the ray, so
        // one test is enough, although triangle 4 is nearer.
        ASSERT_EQ(Trace(kind, *mesh, source, above, below, 0x4, &hit), 1);
        EXPECT_EQ(hit.triangle, 0) << "first hit in triangle order, not the nearest";
        EXPECT_EQ(hit.volume_tests, 1u);
    }

    // The ray meets triangles 4, 0 and 2. With room for two, the nearest comes first, then the
    // earlier of the tied pair, and triangle 2 is dropped. The trace still returns 1, and count
    // gives the records stored rather than the hits found.
    CMesh::t_trace_hit hits[2];
    CMesh::t_trace_query query = Query(above, below, 0x80, hits, 2);
    ASSERT_EQ(mesh->TraceLine(&query), 1);
    EXPECT_EQ(query.count, 2) << "three hits, room for two";
    EXPECT_EQ(hits[0].triangle, 4);
    EXPECT_EQ(hits[1].triangle, 0);
    EXPECT_EQ(hits[1].mesh, mesh.get());
}

// The ray at (0.75, 0.25) crosses triangles 0, 2, 4 and 6 from the top down, one for each
// material. Which of them is reported shows which shaders a flag filters out.
TEST_F(MeshTraceTest, ShaderFiltersSkipAndCountTriangles)
{
    // Squares at 0.8 (alpha tested), 0.6 (blended), 0.4 (not blocking fire), 0.2 (plain).
    const t_test_mesh source = Squares({0.8f, 0.6f, 0.4f, 0.2f});
    auto mesh = MakeSysMesh(source);
    ASSERT_NE(mesh, nullptr);
    std::vector<CMesh::t_material> materials(4);
    const char* scripts[4] = {kAlphaTestShader, kBlendedShader, kNoLofShader, kPlainShader};
    for (int m = 0; m < 4; ++m) {
        // The shader is registered first, because its pointer is looked up through the handle that
        // comes back.
        materials[size_t(m)].shader_handle = m_shaders->AddShader(scripts[m]);
        materials[size_t(m)].shader = m_shaders->GetShader(materials[size_t(m)].shader_handle);
        // A square has two triangles and so six indices: material 2 starts at index 12.
        materials[size_t(m)].first_index = 6 * m;
        materials[size_t(m)].triangle_count = 2;
    }
    mesh->SetMaterials(materials);
    ASSERT_EQ(mesh->SetTriangleMaterials({0, 0, 1, 1, 2, 2, 3, 3}), 1);
    const Vec3 above(0.75f, 0.25f, 1), below(0.75f, 0.25f, -1);
    // Skipped triangles in front of the hit are always counted; those behind it only when the walk
    // meets them before it knows the hit.
    const struct {
        uint32_t flags;
        int triangle;
        uint32_t alpha_least, alpha_most, no_lof_least, no_lof_most;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},
        {0x20000, 4, 2, 2, 0, 0},
        {0x40000, 0, 0, 0, 0, 1},
        {0x60000, 6, 2, 2, 1, 1},
    };
    for (const auto& c : cases) {
        CMesh::t_trace_hit hit;
        CMesh::t_trace_query query = Query(above, below, c.flags, &hit);
        ASSERT_EQ(mesh->TraceLine(&query), 1) << c.flags;
        EXPECT_EQ(hit.triangle, c.triangle) << c.flags;
        EXPECT_GE(query.skipped_alpha, c.alpha_least) << c.flags;
        EXPECT_LE(query.skipped_alpha, c.alpha_most) << c.flags;
        EXPECT_GE(query.skipped_no_lof, c.no_lof_least) << c.flags;
        EXPECT_LE(query.skipped_no_lof, c.no_lof_most) << c.flags;
    }
    // In all-hits mode every filtered triangle on the ray is met.
    CMesh::t_trace_hit hits[4];
    // 0x60080 joins both filters with the all-hits flag 0x80. Only triangle 6 passes the filters,
    // and as no nearest hit cuts the walk short, the skip counts can be checked exactly.
    CMesh::t_trace_query all = Query(above, below, 0x60080, hits, 4);
    ASSERT_EQ(mesh->TraceLine(&all), 1);
    EXPECT_EQ(all.count, 1);
    EXPECT_EQ(all.skipped_alpha, 2u);
    EXPECT_EQ(all.skipped_no_lof, 1u);
}

TEST_F(MeshTraceTest, TheFourTracesCountTheirCalls)
{
    const t_test_mesh source = Squares({0.0f});
    auto mesh = MakeSysMesh(source);
    ASSERT_NE(mesh, nullptr);
    const Vec3 above(0.5f, 0.5f, 1), below(0.5f, 0.5f, -1);
    CMesh::t_trace_hit hit;
    CMesh::t_trace_query query = Query(above, below, 0, &hit);
    const char* names[] = {"CMesh_TraceLine", "CMesh_TraceLine2", "CMesh_TraceLineBruteForce",
                           "CMesh_TraceLineBruteForce2"};
    // The counters exist once each trace has run.
    mesh->TraceLine(&query);
    for (ETrace kind : {TREE, BRUTE16, BRUTE32})
        Trace(kind, *mesh, source, above, below, 0, &hit);
    // The counts are compared as differences, because the traces above, and others run earlier in
    // the same process, may already have raised them.
    uint32_t before[4];
    for (int i = 0; i < 4; ++i) {
        const CPerfMonitor* counter = GetPerfMonitorMgr()->Find(names[i], nullptr);
        ASSERT_NE(counter, nullptr) << names[i];
        before[i] = counter->m_samples;
    }
    // Three rounds with one call per trace must add exactly 3 to each counter. A trace that ran
    // through another counted one would show up as 6 under that name.
    for (int round = 0; round < 3; ++round) {
        mesh->TraceLine(&query);
        // The ray to (5, 5, 5) climbs from z = 1 and never comes down to the square at z = 0.
        for (ETrace kind : {TREE, BRUTE16, BRUTE32})
            Trace(kind, *mesh, source, above, Vec3(5, 5, 5), 0, &hit);  // misses count too
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(GetPerfMonitorMgr()->Find(names[i], nullptr)->m_samples, before[i] + 3) << names[i];
}

TEST_F(MeshTraceTest, MeshesWithoutAModelAnswerNothing)
{
    const t_test_mesh source = Squares({0.0f});
    auto plain = MakeSysMesh(source, false);
    ASSERT_NE(plain, nullptr);
    // A corner past the vertices: refused with a line naming the mesh, nothing built.
    auto broken = MakeSysMesh(source, false);
    broken->SetName("broken");
    std::vector<uint16_t> bad = source.indices;
    // The mesh has vertices 0 to 3, so 4 is the first number out of range. Corner 4 is the second
    // corner of the second triangle, which the error line must name.
    bad[4] = 4;
    EXPECT_EQ(broken->CreateCollisionModel(source.words.data(), bad.data(), FVF_XYZ, 4, 6), 0);
    EXPECT_NE(TakeErrors().find("mesh \"broken\": corner 4 names vertex 4 of 4"), std::string::npos);
    EXPECT_EQ(broken->CreateCollisionModel(source.words.data(), source.indices.data(), FVF_NORMAL, 4, 6), 0);
    EXPECT_NE(TakeErrors().find("mesh \"broken\""), std::string::npos) << "a format without positions";

    const Vec3 above(0.5f, 0.5f, 1), below(0.5f, 0.5f, -1);
    for (CMesh* mesh : {static_cast<CMesh*>(plain.get()), static_cast<CMesh*>(broken.get())}) {
        EXPECT_FALSE(mesh->HasCollisionModel());
        CMesh::t_trace_hit hit;
        // The mesh has two triangles, so 77 can't be a real answer, and a write to the record
        // would show.
        hit.triangle = 77;
        // This ray and the sphere below would meet the square if there were a model, so the zeros
        // come from the missing model and not from a miss.
        CMesh::t_trace_query query = Query(above, below, 0, &hit);
        EXPECT_EQ(mesh->RayQuery(&query), 0);
        EXPECT_EQ(mesh->TraceLine(&query), 0);
        EXPECT_EQ(mesh->TraceLine2(above, below, 0, &hit), 0);
        const BoundingVolume sphere{BOUNDING_SPHERE, {0.5f, 0.5f, 0, 1}};
        CMesh::t_prim_triangle out[4];
        CMesh::t_prim_query prim;
        prim.triangles = out;
        prim.capacity = 4;
        prim.primitive = &sphere;
        EXPECT_EQ(mesh->PrimitiveQuery(&prim), 0);
        EXPECT_EQ(prim.count, 0);
        EXPECT_EQ(hit.triangle, 77) << "nothing written";
    }
    EXPECT_EQ(plain->GetTriangleTag(0), 0);
}

// A flat grid of n x n unit quads at z = 0 (two triangles each), with normals up.
t_test_mesh Grid(int n)
{
    // Vertices lie row by row, n + 1 to a row, and quad (x, y) owns triangles 2(yn + x) and the
    // next one. In Grid(2), quad (1, 0) has corners 1, 2, 4 and 5 and triangles 2 and 3. The
    // 16-bit indices limit n to 255, where (n + 1)² is 65536.
    t_test_mesh mesh;
    mesh.format = FVF_XYZ | FVF_NORMAL;
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x)
            mesh.Add({float(x), float(y), 0, 0, 0, 1});
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                           d = uint16_t(c + 1);
            mesh.Triangle(a, b, d);
            mesh.Triangle(a, d, c);
        }
    }
    return mesh;
}

TEST_F(MeshTraceTest, PrimitiveQueriesStopAtTheirCapacity)
{
    auto mesh = MakeSysMesh(Grid(2));  // 8 triangles over [0, 2]²
    ASSERT_NE(mesh, nullptr);
    // The box around the first row of quads (x, y in [0, 2] x [0, 0.5]) touches four triangles.
    const BoundingVolume box{BOUNDING_AABB, {0.1f, 0.1f, -1, 1.9f, 0.4f, 1}};
    CMesh::t_prim_triangle out[8];
    CMesh::t_prim_query query;
    query.triangles = out;
    query.capacity = 8;
    query.primitive = &box;
    query.user_value = 42;
    // The transform moves the triangles handed back, not the ones tested: the box spans z from -1
    // to 1 and still finds the mesh at z = 0, while the results come out at z = 5. The query keeps
    // a pointer, so the matrix must live as long as the query is used.
    Matrix44 up;
    up.SetIdentity();
    up.SetTranslation(Vec3(0, 0, 5));
    query.transform = &up;
    query.flags = 0x200;
    ASSERT_EQ(mesh->PrimitiveQuery(&query), 1);
    ASSERT_EQ(query.count, 4);
    EXPECT_EQ(out[0].triangle, 0);
    EXPECT_EQ(out[3].triangle, 3);
    EXPECT_EQ(out[1].positions[0].z, 5.0f) << "placed by the transform";
    EXPECT_EQ(out[1].normals[2].z, 1.0f);
    EXPECT_EQ(out[2].mesh, mesh.get());
    EXPECT_EQ(out[2].user_value, 42u);
    EXPECT_GT(query.prim_tests, 0u);

    // The same query is used again, so count is set back by hand here and before the later calls,
    // while the box, the transform and the output arrays carry over.
    query.count = 0;
    query.capacity = 3;
    query.flags = 0x100;
    // Running out of room makes the call return 0, but the three triangles that did fit are still
    // there and counted.
    EXPECT_EQ(mesh->PrimitiveQuery(&query), 0) << "room for three of four";
    EXPECT_EQ(query.count, 3);
    EXPECT_EQ(out[2].positions[0].z, 0.0f) << "positions as stored";

    // Identities need one entry more than they fill. Four triangles with a capacity of 4 return 0
    // with a count of 0, and a capacity of 5 succeeds.
    CMesh::t_prim_identity ids[8];
    query.identities = ids;
    query.flags = 0x8;
    query.count = 0;
    query.capacity = 4;
    EXPECT_EQ(mesh->PrimitiveQuery(&query), 0) << "identities must leave room";
    EXPECT_EQ(query.count, 0);
    query.capacity = 5;
    EXPECT_EQ(mesh->PrimitiveQuery(&query), 1);
    EXPECT_EQ(query.count, 4);
    EXPECT_EQ(ids[3].triangle, 3);

    // Flag 0x10 ends the query at the first triangle it finds. The box touches four, but count is
    // 1, stopped is set and the call still counts as a success.
    query.flags = 0x10;
    query.count = 0;
    query.capacity = 8;
    EXPECT_EQ(mesh->PrimitiveQuery(&query), 1);
    EXPECT_EQ(query.count, 1);
    EXPECT_EQ(query.stopped, 1);
}

TEST_F(MeshTraceTest, NoCollisionShadersAreSkippedUnlessAsked)
{
    auto mesh = MakeSysMesh(Grid(1));
    ASSERT_NE(mesh, nullptr);
    // Material 0 keeps its defaults and has no shader assigned, so triangle 0 is found in both
    // passes. Only triangle 1 carries the no-collision shader.
    std::vector<CMesh::t_material> materials(2);
    materials[1].shader_handle = m_shaders->AddShader(kNoCollisionShader);
    materials[1].shader = m_shaders->GetShader(materials[1].shader_handle);
    mesh->SetMaterials(materials);
    ASSERT_EQ(mesh->SetTriangleMaterials({0, 1}), 1);
    // A radius of 2 around the middle covers the whole unit square, so both triangles are touched
    // and only the flag decides whether the count is 1 or 2.
    const BoundingVolume sphere{BOUNDING_SPHERE, {0.5f, 0.5f, 0, 2}};
    CMesh::t_prim_triangle out[4];
    for (uint32_t flags : {0u, 0x40u}) {
        CMesh::t_prim_query query;
        query.triangles = out;
        query.capacity = 4;
        query.primitive = &sphere;
        query.flags = flags;
        ASSERT_EQ(mesh->PrimitiveQuery(&query), 1);
        EXPECT_EQ(query.count, flags ? 2 : 1) << flags;
        EXPECT_EQ(out[0].triangle, 0);
    }
}

TEST_F(MeshTraceTest, RepeatedAndMovedQueriesMatchAnUncachedCollider)
{
    auto mesh = MakeSysMesh(Grid(12));
    ASSERT_NE(mesh, nullptr);
    CCollKitMesh view;
    // The view uses the mesh's own collision arrays, so the triangle numbers of both sides can be
    // compared directly. The mesh must outlive it.
    view.Set(mesh->GetCollisionVertices().data(), uint32_t(mesh->GetCollisionVertices().size()),
             mesh->GetCollisionTriangles().data(), uint32_t(mesh->GetCollisionTriangles().size() / 3));
    CCollKitSphereCollider sphere;
    CCollKitBoxCollider box;
    CCollKitObbCollider obb;
    // The fixed seed makes the walk the same on each run, so a failing query number can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> step(-0.05f, 0.05f);
    Vec3 centre(6, 6, 0.2f);
    const Vec3 half(1.3f, 0.6f, 0.25f);
    int touched = 0;
    // The centre moves when i is odd, so queries 1 and 2 share a place, as do 3 and 4. The second
    // of a pair can be answered from what the first left behind, while the next lies at most 0.05
    // away on each axis, where a stale answer would be nearly right and easy to miss.
    for (int i = 0; i < 200; ++i) {
        if (i % 2)  // every query is asked twice, then moved a little
            centre = Vec3Add(centre, Vec3(step(random), step(random), step(random)));
        // The three shapes share one centre. The oriented box is written as three rows, each an
        // axis followed by one coordinate of the centre, and then the half extents and a 1. Its
        // axes are those of the world, so it covers the same space as the axis-aligned box.
        BoundingVolume volumes[3] = {{BOUNDING_SPHERE, {centre.x, centre.y, centre.z, 1.1f}},
                                     {BOUNDING_AABB, {centre.x - half.x, centre.y - half.y, centre.z - half.z,
                                                      centre.x + half.x, centre.y + half.y, centre.z + half.z}},
                                     {BOUNDING_OBB, {1, 0, 0, centre.x, 0, 1, 0, centre.y, 0, 0, 1, centre.z, half.x,
                                                     half.y, half.z, 1}}};
        std::vector<uint32_t> every[3];
        // The expected lists come from testing the triangles one by one, without the tree.
        sphere.CollideEveryTriangle({centre, 1.1f}, view);
        every[0] = sphere.GetTouchedTriangles();
        box.CollideEveryTriangle({centre, half}, view);
        every[1] = box.GetTouchedTriangles();
        obb.CollideEveryTriangle({{Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}, centre, half}, view);
        every[2] = obb.GetTouchedTriangles();
        for (int k = 0; k < 3; ++k) {
            // The 12 x 12 grid has 288 triangles, so 300 entries always leave the spare one that
            // identities need.
            CMesh::t_prim_identity ids[300];
            CMesh::t_prim_query query;
            query.identities = ids;
            query.capacity = 300;
            query.primitive = &volumes[k];
            query.flags = 0x8;
            ASSERT_EQ(mesh->PrimitiveQuery(&query), 1);
            std::vector<uint32_t> found;
            for (int j = 0; j < query.count; ++j)
                found.push_back(uint32_t(ids[j].triangle));
            // Comparing the vectors checks the order too: the query must report its triangles in
            // the order of the plain walk.
            EXPECT_EQ(found, every[k]) << "query " << i << " kind " << k;
            touched += query.count;
        }
    }
    // Two empty lists also match, and the centre may drift off the plane. More than 600 triangles
    // over 600 queries shows that the comparison had real hits to work on.
    EXPECT_GT(touched, 600);
}

// The top three bits hold the signs of x, y and z, and the low 13 bits the grid cell. Negative x
// sets 0x8000 and lands on column 89 of row 0. Negative y sets 0x4000 and lands on row 89, column
// 0, which is 166 * 89 / 2 = 7387.
TEST(MeshNormalPackTest, PacksUnitNormalsWithTheirSigns)
{
    const struct {
        Vec3 normal;
        uint16_t code;
    } cases[] = {
        {Vec3(0, 0, 1), 0x0000},
        {Vec3(0, 0, -1), 0x2000},
        {Vec3(-1, 0, 0), 0x8000 | 89},
        {Vec3(0, -1, 0), 0x4000 | 7387},  // row 89 starts at (255 - 89) * 89 / 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackUnitNormal16(c.normal), c.code);
        const Vec3 back = UnpackUnitNormal16(c.code);
        // The grid rounds down: about 3 degrees off at the octant's rim.
        EXPECT_NEAR(back.x, c.normal.x, 0.05f);
        EXPECT_NEAR(back.y, c.normal.y, 0.05f);
        EXPECT_NEAR(back.z, c.normal.z, 0.05f);
    }
    std::mt19937 random(3);
    // Three normally distributed parts, once normalized, give directions spread evenly over the
    // sphere, so all eight sign combinations come up.
    std::normal_distribution<float> normal;
    for (int i = 0; i < 1000; ++i) {
        Vec3 n(normal(random), normal(random), normal(random));
        Vec3Normalize(n);
        // A dot product of 0.98 allows about 11.5 degrees between the two directions.
        const Vec3 back = UnpackUnitNormal16(PackUnitNormal16(n));
        // The grid rounds x and y down and z takes up the rest: up to about 10 degrees near z = 0.
        EXPECT_GT(Vec3Dot(n, back), 0.98f) << n.x << " " << n.y << " " << n.z;
    }
    // Off the unit sphere and NaN stay on the grid.
    EXPECT_EQ(PackUnitNormal16(Vec3(5, 5, 0)) & 0x1FFF, 8127);
    // The NaN in x ends in cell 0 without sign bits, the same code as (0, 0, 1).
    EXPECT_EQ(PackUnitNormal16(Vec3(std::nanf(""), 0, 1)), 0);
}

// A mesh without collision vertices answers 0 and writes nothing, instead of ending the program.
TEST_F(MeshTraceTest, NoBoundingVolumesWithoutCollisionVertices)
{
    t_test_mesh source;
    source.Add({0, 0, 0});
    source.Add({1, 0, 0});
    source.Add({0, 1, 0});
    source.Triangle(0, 1, 2);
    auto mesh = MakeSysMesh(source, false);
    ASSERT_NE(mesh, nullptr);
    ObbRecord box;
    // The 42 and the 1 to 4 below are marks: they must still be there after the call. The empty
    // error text shows that the refusal is silent.
    box.m[3] = 42.0f;
    float sphere[4] = {1, 2, 3, 4};
    EXPECT_EQ(mesh->GetBoundingVolumes(&box, sphere), 0);
    EXPECT_EQ(box.m[3], 42.0f);
    EXPECT_EQ(sphere[3], 4.0f);
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(MeshTraceTest, BoundingVolumesOfABox)
{
    // A 1 x 2 x 4 box with its centre at (3, -1, 2), turned about z.
    t_test_mesh source;
    const float c = std::cos(0.4f), s = std::sin(0.4f);
    // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (0.5,
    // -1, 2) before the turn and ends at z = 4.
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? 0.5f : -0.5f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 2.0f : -2.0f;
        source.Add({3 + c * x - s * y, -1 + s * x + c * y, 2 + z});
    }
    // The corners run counter-clockwise seen from outside, so the normals point outwards.
    // Splitting each quad from its first to its third corner gives 12 triangles.
    const uint16_t faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) {
        source.Triangle(f[0], f[1], f[2]);
        source.Triangle(f[0], f[2], f[3]);
    }
    auto mesh = MakeSysMesh(source);
    ASSERT_NE(mesh, nullptr);
    ObbRecord box;
    float sphere[4];
    ASSERT_EQ(mesh->GetBoundingVolumes(&box, sphere), 1);
    // The centre sits in the fourth value of each row, at 3, 7 and 11, as in the oriented box of a
    // primitive query.
    EXPECT_NEAR(box.m[3], 3.0f, 1e-4f);
    EXPECT_NEAR(box.m[7], -1.0f, 1e-4f);
    EXPECT_NEAR(box.m[11], 2.0f, 1e-4f);
    EXPECT_EQ(box.m[15], 1.0f);
    std::vector<float> extents = {box.Extent(0), box.Extent(1), box.Extent(2)};
    for (int axis = 0; axis < 3; ++axis) {
        // Each half extent belongs to its own fitted axis.
        float reach = 0.0f;
        // The reach is the largest distance of a corner from the centre along this axis. The
        // sorted comparison below would not notice two extents swapped between axes; this one
        // does.
        for (int v = 0; v < 8; ++v) {
            const Vec3 p(source.words[size_t(3 * v)], source.words[size_t(3 * v + 1)], source.words[size_t(3 * v + 2)]);
            reach = std::max(reach, std::fabs(Vec3Dot(Vec3Sub(p, box.Centre()), box.Axis(axis))));
        }
        EXPECT_NEAR(box.Extent(axis), reach, 1e-4f);
    }
    // The fit may return its axes in any order, so the extents are sorted before they are compared
    // with 0.5, 1 and 2.
    std::sort(extents.begin(), extents.end());
    EXPECT_NEAR(extents[0], 0.5f, 1e-4f);
    EXPECT_NEAR(extents[1], 1.0f, 1e-4f);
    EXPECT_NEAR(extents[2], 2.0f, 1e-4f);
    for (int v = 0; v < 8; ++v) {
        const Vec3 p(source.words[size_t(3 * v)], source.words[size_t(3 * v + 1)], source.words[size_t(3 * v + 2)]);
        // The sphere only has to contain the corners, with a little room for rounding; how tight
        // it is isn't checked.
        EXPECT_LE(Vec3Length(Vec3Sub(p, Vec3(sphere[0], sphere[1], sphere[2]))), sphere[3] * 1.0001f);
    }
    // 12 bytes for each of the 8 vertices and 12 triangles make 240, and the last term adds 16, so
    // 256 in all. A change to the stored layout has to change this sum.
    EXPECT_EQ(mesh->GetCollisionDataSize(), 12 * (8 + 12) + 2 * 8);
    EXPECT_GT(mesh->GetCollisionModelSize(), 0);
}

} // namespace

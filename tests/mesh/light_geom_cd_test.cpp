// The spot-light triangle collection with a fake spot light (at z = 10,
// shining down, 90 degree cone, radius 10: the far plane is z = 0) over fake
// models: the three tests and their counters, clipping, welding, the kept
// near-plane vertex, the draw records and a light that is not a spot.
#include "mesh/lighting/light_geom_cd.h"
#include "mesh_base_fixture.h"
#include "support/mesh/light_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;

// Builds small meshes whose triangles share no vertices, puts one on a fake node and runs the
// collector over it. Most tests go through Collect, which leaves welded vertices, indices and
// bounds in the fixture for the test to read; a second Collect in one test replaces the first
// result. The draw record test calls the collector itself, since it gets indices into the source
// mesh instead of new vertices. The lit width follows from the cone: at depth d below the light it
// reaches d to each side.
struct t_tri {
    Vec3 a, b, c;
    Vec3 normal{0, 0, 1};
};

// A mesh of separate triangles (no shared vertices), each corner with the triangle's normal.
t_test_mesh Triangles(std::initializer_list<t_tri> triangles)
{
    t_test_mesh mesh;
    mesh.format = FVF_XYZ | FVF_NORMAL;
    for (const t_tri& t : triangles) {
        const Vec3 n = t.normal;
        const uint16_t a = mesh.Add({t.a.x, t.a.y, t.a.z, n.x, n.y, n.z});
        const uint16_t b = mesh.Add({t.b.x, t.b.y, t.b.z, n.x, n.y, n.z});
        const uint16_t c = mesh.Add({t.c.x, t.c.y, t.c.z, n.x, n.y, n.z});
        mesh.Triangle(a, b, c);
    }
    return mesh;
}

class LightGeomCDTest : public MeshTest {
protected:
    // Collects the triangles of the mesh under the light.
    void Collect(const t_test_mesh& source)
    {
        // The node holds a bare pointer to the mesh this replaces, so the old part must be cleared
        // before the node is used again.
        m_mesh = MakeSysMesh(source);
        ASSERT_NE(m_mesh, nullptr);
        m_node.m_parts.clear();
        m_node.AddPart(m_mesh.get());
        ASSERT_EQ(m_cd.CollectTriangles(&m_light, &m_node, m_node.m_world, &m_indices, &m_vertices, &m_min, &m_max),
                  1);
    }

    CFakeSpotLight m_light{Vec3(0, 0, 10), Vec3(0, 0, -1), 90.0f, 10.0f};
    CFakeLightNode m_node;
    CLightGeomCD m_cd;
    std::unique_ptr<CMeshSysMem> m_mesh;
    std::vector<uint32_t> m_indices;
    std::vector<CLightGeomCD::t_clip_vertex> m_vertices;
    Vec3 m_min, m_max;
};

TEST_F(LightGeomCDTest, EachTestRejectsAndCounts)
{
    const t_tri inside{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    // Wound clockwise seen from above while its stored normal still points up, so it is the
    // winding that gets it rejected.
    const t_tri facing_away{{0, 0, 2}, {0, 1, 2}, {1, 0, 2}};
    const t_tri outside_box{{50, 50, 1}, {51, 50, 1}, {50, 51, 1}};
    // At z = 0.5 the depth is 9.5, so (9, 9) lies within 9.5 on both axes, yet it is 12.7 from the
    // axis and outside the round cone.
    const t_tri outside_cone{{9, 9, 0.5f}, {9.5f, 9, 0.5f}, {9, 9.5f, 0.5f}};
    Collect(Triangles({inside, facing_away, outside_box, outside_cone}));
    const CLightGeomCD::t_counters& counters = m_cd.GetCounters();
    // Rejected triangles count as tested too: 1 kept + 3 rejected = 4.
    EXPECT_EQ(counters.tested, 4u);
    EXPECT_EQ(counters.backface_rejected, 1u);
    EXPECT_EQ(counters.box_rejected, 1u);
    EXPECT_EQ(counters.cone_rejected, 1u);
    ASSERT_EQ(m_indices.size(), 3u) << "only the triangle inside, unchanged";
    ASSERT_EQ(m_vertices.size(), 3u);
    EXPECT_EQ(m_vertices[1].position.x, 1.0f);
    EXPECT_EQ(m_vertices[1].position.z, 1.0f);
    EXPECT_NEAR(m_vertices[1].normal.z, 1.0f, 1e-3);
    // The bounds cover kept triangles only; the one at 50 would have pushed the maximum out.
    EXPECT_EQ(m_min.x, 0.0f);
    EXPECT_EQ(m_max.y, 1.0f);
}

TEST_F(LightGeomCDTest, OnePlaneCutGivesAFanOfTwoTriangles)
{
    // The far plane (z = 0) cuts off the third corner.
    const Vec3 n = Vec3GetNormalized(Vec3(0, 1, 1));
    // Both edges to the low corner run from z = 1 to z = -1 and are cut halfway, at (0.5, 0, 0)
    // and (-0.5, 0, 0). Two old corners and two new ones make a quad.
    Collect(Triangles({{{-1, -1, 1}, {1, -1, 1}, {0, 1, -1}, n}}));
    ASSERT_EQ(m_vertices.size(), 4u);
    ASSERT_EQ(m_indices.size(), 6u);
    EXPECT_EQ(m_indices[0], m_indices[3]) << "fan around the first vertex";
    EXPECT_EQ(m_indices[2], m_indices[4]) << "the two triangles share their middle edge";
    for (const auto& v : m_vertices)
        EXPECT_GE(v.position.z, -1e-4f);
    EXPECT_NEAR(m_min.z, 0.0f, 1e-5);
}

TEST_F(LightGeomCDTest, AVertexWithinTheEpsilonOfAPlaneIsKept)
{
    // The third corner is 0.003 beyond the far plane. A cut would have put two new points at z = 0
    // and given four vertices.
    Collect(Triangles({{{-1, -1, 1}, {1, -1, 1}, {0, 1, -0.003f}, Vec3GetNormalized(Vec3(0, 1, 1))}}));
    ASSERT_EQ(m_vertices.size(), 3u);
    EXPECT_EQ(m_vertices[2].position.z, -0.003f) << "no intersection point made";
}

TEST_F(LightGeomCDTest, SharedEdgesWeldWhenTheNormalsAgree)
{
    const Vec3 tilted = Vec3GetNormalized(Vec3(0, 0.2f, 1));
    // Six corners go in; the two ends of the shared edge have equal positions and normals, so four
    // vertices remain.
    Collect(Triangles({{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{1, 0, 1}, {1, 1, 1}, {0, 1, 1}}}));
    EXPECT_EQ(m_vertices.size(), 4u);
    EXPECT_EQ(m_indices.size(), 6u);
    Collect(Triangles({{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, {{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, tilted}}));
    EXPECT_EQ(m_vertices.size(), 6u) << "normals differ by more than 0.001";
}

TEST_F(LightGeomCDTest, ALightThatIsNotASpotGivesNothing)
{
    // Collect still expects 1: a light of the wrong type reports an error and gives an empty
    // result, not a failure.
    m_light.m_type = IMeshLight::LIGHT_OMNI;
    Collect(Triangles({{{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}}));
    EXPECT_TRUE(m_indices.empty());
    EXPECT_EQ(m_node.m_queries, 0);
    EXPECT_THAT(TakeErrors(), HasSubstr("not a spot light"));
}

TEST_F(LightGeomCDTest, DrawRecordsListTheLitTrianglesOfEachRun)
{
    // The first triangle of the mesh faces away: it is tested like the others.
    m_mesh = MakeSysMesh(Triangles({{{0, 0, 2}, {0, 1, 2}, {1, 0, 2}},
                                    {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
                                    {{50, 50, 1}, {51, 50, 1}, {50, 51, 1}},
                                    {{2, 0, 1}, {3, 0, 1}, {2, 1, 1}}}));
    ASSERT_NE(m_mesh, nullptr);
    m_node.AddPart(m_mesh.get());
    m_node.m_world.SetTranslation(Vec3(0.5f, 0, 0));
    CLightGeomCD::t_draw_record records[4];
    uint16_t indices[12];
    int record_count = 0, index_count = 0;
    // The box starts inside out, so merging any point into it sets both ends.
    Vec3 box_min(1e9f, 1e9f, 1e9f), box_max(-1e9f, -1e9f, -1e9f);
    ASSERT_EQ(m_cd.CollectDrawRecords(&m_light, &m_node, m_node.m_world, records, 4, &record_count, indices, 12,
                                      &index_count, &box_min, &box_max),
              1);
    ASSERT_EQ(record_count, 1);
    EXPECT_EQ(records[0].mesh, m_mesh.get());
    EXPECT_EQ(records[0].material, nullptr);
    EXPECT_EQ(records[0].first_index, 0);
    EXPECT_EQ(records[0].index_count, 6);
    EXPECT_EQ(records[0].matrix[3], 0.5f);
    // Triangles 1 and 3 are lit, 0 and 2 are not. The gap does not split the record: the lit
    // triangles are packed together, with the mesh's own vertex numbers. The node's shift of 0.5
    // shows only in the matrix and the box.
    EXPECT_THAT(std::vector<uint16_t>(indices, indices + 6), testing::ElementsAre(3, 4, 5, 9, 10, 11));
    EXPECT_EQ(box_min.x, 0.5f);
    EXPECT_EQ(box_max.x, 3.5f);

    // Two lit triangles need six indices, and five slots hold only the first.
    record_count = index_count = 0;
    EXPECT_EQ(m_cd.CollectDrawRecords(&m_light, &m_node, m_node.m_world, records, 4, &record_count, indices, 5,
                                      &index_count, &box_min, &box_max),
              0)
        << "the index array is full";
}

} // namespace

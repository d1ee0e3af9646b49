// Decals projected onto a model: stored per (node, mesh) in the space of the
// mesh's part, lifted to fifteen heights, spread over chunks, and refused by
// agents, misses and back faces.
#include "decal_stack_fixture.h"

#include "geometry/decals/decal_mgr.h"
#include "render/rend_device.h"
#include "render/shader/shader_cache.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace geometry_test {
namespace {

constexpr float kLift = 0.05f;  // on top of each decal's depth offset

class DecalProjectionTest : public DecalStackTest {
protected:
    void SetUp() override
    {
        DecalStackTest::SetUp();
        m_cache = m_device->GetShaderCache();
        ASSERT_NE(m_cache, nullptr);
        WriteModel("DATA\\SHADERS\\decal.shader", kPlainShader);
        m_material = m_cache->GetShaderNoFallback("DATA\\SHADERS\\decal.shader");
        ASSERT_NE(m_material, 0u) << TakeLines();
        m_decals = std::make_unique<CDecalMgr>(Core());
    }
    void TearDown() override
    {
        m_decals.reset();
        if (m_cache && m_material)
            m_cache->Release(m_material);
        DecalStackTest::TearDown();
    }
    // A 4 x 4 decal at (x, y) seen from 10 in front of the prop's front faces (z = 5), projected
    // 20 deep along -z with its U axis along +x.
    int ProjectFront(CSceneObject* target, float x, float y)
    {
        return m_decals->ProjectDecal(Vec3(x, y, 15.0f), Vec3(0, 0, -1), Vec3(1, 0, 0), 4.0f, 4.0f, 20.0f, m_material,
                                      target);
    }
    // The group of the material on the node's mesh of that part name, or null.
    const CDecalMgr::t_decal_group* Group(CAnimModel* node, const char* part)
    {
        CDecalMgr::t_decal_record* record = m_decals->FindRecord(CDecalMgr::DecalKey(node, MeshNamed(node, part)));
        if (!record)
            return nullptr;
        const auto found = record->set.groups.find(m_material);
        return found == record->set.groups.end() ? nullptr : &found->second;
    }
    int MaterialReferences() const { return m_cache->GetEntry(m_material)->references; }

    CShaderCache* m_cache = nullptr;
    ShaderHandle m_material = 0;
    std::unique_ptr<CDecalMgr> m_decals;
};

// Every vertex of the group's chunks.
std::vector<t_decal_vertex> Vertices(const CDecalMgr::t_decal_group& group)
{
    std::vector<t_decal_vertex> out;
    for (const t_decal_chunk* chunk : group.chunks)
        out.insert(out.end(), chunk->vertices, chunk->vertices + chunk->vertex_count);
    return out;
}

// The decal over the joint of the stacked prop (placed at x = 30) lies on both meshes: two sets,
// each a rectangle of the decal in its own part's space, with the decal's texture coordinates.
TEST_F(DecalProjectionTest, ADecalAcrossTwoMeshesGoesIntoTwoSetsInPartSpace)
{
    CAnimModel* stack = StackAt(30.0f);
    ASSERT_EQ(ProjectFront(stack, 30.0f, 10.0f), 1);
    EXPECT_EQ(m_decals->GetRecordCount(), 2);
    const float z = 5.0f + kLift + 2.0f / 750.0f;
    const struct {
        const char* part;
        float y_min, y_max;  // in the part's space
        float v_min, v_max;
    } cases[] = {{"lower", 8.0f, 10.0f, 0.0f, 0.5f}, {"upper", 0.0f, 2.0f, 0.5f, 1.0f}};
    for (const auto& c : cases) {
        const CDecalMgr::t_decal_group* group = Group(stack, c.part);
        ASSERT_NE(group, nullptr) << c.part;
        EXPECT_EQ(group->material, m_material);
        ASSERT_EQ(group->chunks.size(), 1u) << c.part;
        const t_decal_chunk& chunk = *group->chunks[0];
        EXPECT_EQ(chunk.vertex_count, 4) << c.part << ": the clipped rectangle, welded";
        EXPECT_EQ(chunk.index_count, 6) << c.part;
        for (const t_decal_vertex& v : Vertices(*group)) {
            EXPECT_NEAR(std::fabs(v.x), 2.0f, 1e-3f) << c.part;
            EXPECT_TRUE(std::fabs(v.y - c.y_min) < 1e-3f || std::fabs(v.y - c.y_max) < 1e-3f) << c.part << " " << v.y;
            EXPECT_NEAR(v.z, z, 1e-4f) << c.part;
            EXPECT_NEAR(v.u, v.x > 0 ? 1.0f : 0.0f, 1e-4f) << c.part;
            EXPECT_TRUE(std::fabs(v.v - c.v_min) < 1e-4f || std::fabs(v.v - c.v_max) < 1e-4f) << c.part << " " << v.v;
        }
    }
    EXPECT_EQ(MaterialReferences(), 2) << "the manager registered the material";
}

// Sixteen decals on one spot lie 2/750 .. 15/750, 1/750, then 2/750 above the lifted surface.
TEST_F(DecalProjectionTest, SixteenDecalsOnOneSpotCycleThroughFifteenHeights)
{
    CAnimModel* stack = StackAt(0.0f);
    std::vector<int> steps;
    for (int n = 0; n < 16; ++n) {
        ASSERT_EQ(ProjectFront(stack, 0.0f, 5.0f), 1);
        const CDecalMgr::t_decal_group* group = Group(stack, "lower");
        ASSERT_NE(group, nullptr);
        const t_decal_chunk& last = *group->chunks.back();
        steps.push_back(int(std::lround((last.vertices[last.vertex_count - 1].z - 5.0f - kLift) * 750.0f)));
    }
    EXPECT_EQ(steps, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1, 2}));
    EXPECT_EQ(m_decals->GetRecordCount(), 1);
}

TEST_F(DecalProjectionTest, AgentsMissesAndBackFacesGetNoDecal)
{
    CAnimModel* stack = StackAt(0.0f);
    struct t_case {
        const char* name;
        Vec3 position, direction;
        CSceneObject* target;
        int result;
    } cases[] = {
        {"nothing in the box", Vec3(50, 5, 15), Vec3(0, 0, -1), stack, 0},
        {"no target", Vec3(0, 5, 15), Vec3(0, 0, -1), nullptr, 0},
        // From inside the prop outwards: the front faces' normals point along the direction.
        {"back faces only", Vec3(0, 5, 2), Vec3(0, 0, 1), stack, 1},
    };
    for (const t_case& c : cases) {
        EXPECT_EQ(m_decals->ProjectDecal(c.position, c.direction, Vec3(1, 0, 0), 4.0f, 4.0f, 20.0f, m_material,
                                         c.target),
                  c.result)
            << c.name;
        EXPECT_EQ(m_decals->GetRecordCount(), 0) << c.name;
    }
    EXPECT_EQ(MaterialReferences(), 2) << "the query that found triangles registers the material";

    // A node bound to an agent never receives decals, and the projection counts as done.
    CAnimModel* agent = StackAt(0.0f);
    agent->SetRtFlags(agent->GetRtFlags() | SO_AGENT);
    EXPECT_EQ(ProjectFront(agent, 0.0f, 5.0f), 1);
    EXPECT_EQ(m_decals->GetRecordCount(), 0);
}

TEST_F(DecalProjectionTest, AMissLeavesTheMaterialUnregistered)
{
    CAnimModel* stack = StackAt(0.0f);
    EXPECT_EQ(ProjectFront(stack, 50.0f, 5.0f), 0);
    EXPECT_EQ(MaterialReferences(), 1);
}

// Thirty separate small triangles: the work chunk takes 21 (63 vertices), the 22nd does not fit
// and starts a new work chunk; the second flush (27 vertices) no longer fits behind the first in
// the group's chunk and takes a new one.
TEST_F(DecalProjectionTest, PolygonsThatOverflowTheWorkChunkStartNewChunks)
{
    CAnimModel* stack = StackAt(0.0f);
    CMesh* lower = MeshNamed(stack, "lower");
    ASSERT_NE(lower, nullptr);
    std::vector<CDecalMgr::t_candidate_tri> candidates;
    for (int n = 0; n < 30; ++n) {
        const float x = -1.5f + 0.1f * float(n % 10), y = 0.2f * float(n / 10);
        CDecalMgr::t_candidate_tri triangle;
        triangle.positions[0] = Vec3(x, y, 0.5f);
        triangle.positions[1] = Vec3(x + 0.05f, y, 0.5f);
        triangle.positions[2] = Vec3(x, y + 0.05f, 0.5f);
        triangle.mesh = lower;
        triangle.node = stack;
        candidates.push_back(triangle);
    }
    const CDecalMgr::t_projection decal =
        BuildDecalProjection(Vec3(-1, 0.2f, 1.5f), Vec3(0, 0, -1), Vec3(1, 0, 0), 4.0f, 4.0f, 2.0f);
    ASSERT_EQ(m_decals->AddTrisToNodes(candidates, decal, m_material), 1);
    const CDecalMgr::t_decal_group* group = Group(stack, "lower");
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->chunks.size(), 2u);
    EXPECT_EQ(group->chunks[0]->vertex_count, 63);
    EXPECT_EQ(group->chunks[0]->index_count, 63);
    EXPECT_EQ(group->chunks[1]->vertex_count, 27);
    EXPECT_EQ(group->chunks[1]->index_count, 27);
    // Indices stay relative to their chunk.
    for (const t_decal_chunk* chunk : group->chunks)
        EXPECT_EQ(*std::max_element(chunk->indices, chunk->indices + chunk->index_count), chunk->vertex_count - 1);
}

}  // namespace
}  // namespace geometry_test

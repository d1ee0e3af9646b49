// Line traces and collision queries on the generated soldier: the nearer of
// two parts along a segment, the first in hierarchy order, disabled parts,
// box-only traces, and oriented-box queries reporting the parts they touch.
#include "anim_object_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace anim_test {
namespace {

class AnimObjectTraceTest : public AnimObjectTest {
protected:
    void SetUp() override
    {
        AnimObjectTest::SetUp();
        m_soldier = Load("DEMO\\soldier");
        ASSERT_TRUE(m_soldier) << TakeLines();
        Vec3 min, max;
        m_soldier->GetFrameAABB(&min, &max);
    }
    void TearDown() override
    {
        m_soldier.reset();
        AnimObjectTest::TearDown();
    }
    const CAnimObject::t_part& Part(int index) { return *m_soldier->GetParts()[size_t(index)]; }
    Vec3 Centre(int index)
    {
        const CAnimObject::t_node& node = *Part(index).node;
        return Vec3Scale(Vec3Add(node.box_min, node.box_max), 0.5f);  // a leaf's box is its part's
    }
    // The name of the part the trace hit, or "" for none.
    std::string Trace(const Vec3& p0, const Vec3& p1, uint32_t flags, CMesh::t_trace_hit* hit = nullptr)
    {
        CMesh::t_trace_hit local;
        hit = hit ? hit : &local;
        if (!m_soldier->TraceLine(p0, p1, flags, hit))
            return "";
        const CAnimObject::t_part* part = m_soldier->FindPartByKey(hit->mesh);
        return part ? part->name.GetText() : "?";
    }

    std::unique_ptr<CAnimObject> m_soldier;
};

TEST_F(AnimObjectTraceTest, ASegmentThroughTheHeadHitsTheNearerPartAndNamesIt)
{
    // Through both the figure's head (x -1.2 .. 1.2, y 15.5 .. 18, z -1.2 .. 1.2) and the
    // helmet around it (front face at z 1.5).
    const Vec3 head(-0.6f, 16.0f, 0.0f);
    const Vec3 p0(head.x, head.y, head.z + 50.0f), p1(head.x, head.y, head.z - 50.0f);
    const uint32_t skinned = MESH_TRACE_SKINNED | MESH_TRACE_NORMAL;
    CMesh::t_trace_hit hit;
    EXPECT_EQ(Trace(p0, p1, skinned, &hit), "Bip01 Head");
    EXPECT_NEAR(hit.point.z, 1.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
    EXPECT_GT(hit.volume_tests, 0u);
    // The figure's head lies inside the helmet: first in hierarchy order, the figure (the root's part).
    EXPECT_EQ(Trace(p0, p1, skinned | CAnimObject::TRACE_FIRST_HIT), "Bip01");
    // A disabled helmet lets the figure be hit, unless disabled parts are asked for.
    m_soldier->SetPartEnabled(m_soldier->GetParts()[1].get(), 0, 0);
    EXPECT_EQ(Trace(p0, p1, skinned), "Bip01");
    EXPECT_EQ(Trace(p0, p1, skinned | CAnimObject::TRACE_DISABLED_PARTS), "Bip01 Head");
    // Trace-only mode: only parts flagged trace-only are traced.
    m_soldier->SetFlags(m_soldier->GetFlags() | CAnimObject::FLAG_TRACE_ONLY_PARTS);
    EXPECT_EQ(Trace(Vec3(head.x, head.y, head.z + 50.0f), p1, MESH_TRACE_NORMAL), "");
    // A segment beside the figure misses it all.
    m_soldier->SetFlags(m_soldier->GetFlags() & ~uint32_t(CAnimObject::FLAG_TRACE_ONLY_PARTS));
    EXPECT_EQ(Trace(Vec3(50, 50, 50), Vec3(50, 50, -50), skinned), "");
}

TEST_F(AnimObjectTraceTest, ABoxOnlyTraceReportsTheEntryAndANormalFromTheCentre)
{
    Vec3 min, max;
    m_soldier->GetFrameAABB(&min, &max);
    const Vec3 centre = Vec3Scale(Vec3Add(min, max), 0.5f);
    CMesh::t_trace_hit hit;
    ASSERT_EQ(m_soldier->TraceLine(Vec3(centre.x, centre.y, max.z + 1), Vec3(centre.x, centre.y, min.z - 1),
                                   CAnimObject::TRACE_BOX_ONLY, &hit),
              1);
    EXPECT_NEAR(hit.point.z, max.z, 1e-4f);
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-4f);
    EXPECT_EQ(hit.mesh, nullptr);
}

class CPartList : public IAnimCollidePartSink {
public:
    int OnCollidePart(uintptr_t value1, uintptr_t, CMesh* mesh, uintptr_t) override
    {
        EXPECT_EQ(value1, 7u);
        meshes.push_back(mesh);
        return stop;
    }
    std::vector<CMesh*> meshes;
    int stop = 0;
};

TEST_F(AnimObjectTraceTest, AnOrientedBoxReportsTheOverlappingPartsToTheSink)
{
    // The object placed 10 units along x; a small box around the rifle in world space.
    t_anim_collide_query query;
    query.object_tm.SetIdentity();
    query.object_tm.m[3] = 10.0f;
    const Vec3 rifle = Centre(2);
    query.primitive.kind = BOUNDING_OBB;
    float* box = query.primitive.data;
    box[0] = box[5] = box[10] = 1.0f;
    box[3] = rifle.x + 10.0f, box[7] = rifle.y, box[11] = rifle.z;
    box[12] = box[13] = box[14] = 0.02f;
    box[15] = 1.0f;
    query.flags = t_anim_collide_query::PART_BOXES | t_anim_collide_query::REPORT_PARTS;
    CPartList sink;
    query.sink = &sink;
    query.value1 = 7;
    ASSERT_EQ(m_soldier->Collide(&query), 1);
    EXPECT_EQ(query.result, 1);
    EXPECT_NE(std::find(sink.meshes.begin(), sink.meshes.end(), Part(2).mesh), sink.meshes.end());
    EXPECT_EQ(std::find(sink.meshes.begin(), sink.meshes.end(), Part(1).mesh), sink.meshes.end());

    // The object's box test, and the same box moved away from everything.
    query.flags = t_anim_collide_query::BOX;
    ASSERT_EQ(m_soldier->Collide(&query), 1);
    EXPECT_EQ(query.result, 1);
    box[3] += 20.0f;
    query.flags = t_anim_collide_query::PART_BOXES | t_anim_collide_query::REPORT_PARTS;
    sink.meshes.clear();
    m_soldier->Collide(&query);
    EXPECT_EQ(query.result, 0);
    EXPECT_TRUE(sink.meshes.empty());
}

// A rigid part whose mesh holds no collision vertices (read without collision data) is skipped:
// nothing to overlap, and the query goes on.
TEST_F(AnimObjectTraceTest, APartWithoutCollisionVerticesIsSkipped)
{
    CMesh* rifle = Part(2).mesh;
    ASSERT_FALSE(rifle->IsDeformable());
    rifle->ReleaseCollisionModel();
    ObbRecord fitted;
    EXPECT_EQ(rifle->GetBoundingVolumes(&fitted, nullptr), 0);
    t_anim_collide_query query;
    query.object_tm.SetIdentity();
    const Vec3 centre = Centre(2);
    query.primitive.kind = BOUNDING_OBB;
    float* box = query.primitive.data;
    box[0] = box[5] = box[10] = box[15] = 1.0f;
    box[3] = centre.x, box[7] = centre.y, box[11] = centre.z;
    box[12] = box[13] = box[14] = 0.02f;
    query.flags = t_anim_collide_query::PART_BOXES | t_anim_collide_query::REPORT_PARTS;
    CPartList sink;
    query.sink = &sink;
    ASSERT_EQ(m_soldier->Collide(&query), 1);
    EXPECT_EQ(query.result, 0);
    EXPECT_TRUE(sink.meshes.empty());
}

} // namespace
} // namespace anim_test

// Render atoms of animated objects: the visibility distance and distance LODs
// in one table, hidden parts with drawn children, a full atom array, detail
// culling of a subtree, the performance counters of the collection, and boxes
// quantised to 16 bits.
#include "anim_object_fixture.h"

#include "anim/anim_math.h"
#include "foundation/perf/perf_monitor.h"
#include "mesh/render_atom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace anim_test {
namespace {

class AnimObjectRenderTest : public AnimObjectTest {
protected:
    // Collects with the distance into the store → the result; the atoms in m_atoms[0, count).
    int Collect(CAnimObject& object, float distance, int capacity = 16, uint32_t flags = 0)
    {
        m_request = CRenderAtomRequest();
        m_atoms.assign(16, CRenderAtom());
        m_request.out = m_atoms.data();
        m_request.capacity = capacity;
        m_request.view_dist = distance;
        m_request.flags = flags;
        Matrix44 identity;
        identity.SetIdentity();
        return object.GetRenderAtoms(&m_request, identity);
    }

    CRenderAtomRequest m_request;
    std::vector<CRenderAtom> m_atoms;
};

TEST_F(AnimObjectRenderTest, VisibilityDistanceAndLodsPickWhatIsDrawn)
{
    WriteModel("DATA\\MODELS\\T\\lod_a.mdl", DemoModelText("pillar"));
    WriteModel("DATA\\MODELS\\T\\lod_b.mdl", DemoModelText("crate"));
    WriteModel("DATA\\MODELS\\T\\base.mdl", DemoModelText("crate"));
    WriteModel("DATA\\MODELS\\T\\base.cfg", "{ max_visibility_dist 50 \"\" lod0 \"lod_a.mdl\" \"\" lod0_dist 10 \"\"\n"
                                            " lod1 \"lod_b.mdl\" \"\" lod1_dist 30 \"\" }\n");
    std::unique_ptr<CAnimObject> object = Load("T\\base");
    ASSERT_TRUE(object) << TakeLines();
    ASSERT_EQ(object->GetLods().size(), 2u);
    CMesh* own = object->GetParts()[0]->mesh;
    CMesh* lod_a = object->GetLodObject(0)->GetParts()[0]->mesh;
    CMesh* lod_b = object->GetLodObject(1)->GetParts()[0]->mesh;
    struct t_case {
        float distance;
        int lod_used;
        CMesh* mesh;  // null: nothing drawn
    } const cases[] = {
        {5.0f, 0, own}, {10.0f, 1, lod_a}, {29.9f, 1, lod_a}, {35.0f, 2, lod_b},
        {-1.0f, 2, lod_b}, {NAN, 2, lod_b}, {49.9f, 2, lod_b}, {50.0f, 0, nullptr},
    };
    for (const t_case& c : cases) {
        EXPECT_EQ(Collect(*object, c.distance), 1) << c.distance;
        EXPECT_EQ(m_request.lod_used, c.lod_used) << c.distance;
        ASSERT_EQ(m_request.count, c.mesh ? 1 : 0) << c.distance;
        if (c.mesh) {
            EXPECT_EQ(m_atoms[0].mesh, c.mesh) << c.distance;
        }
    }
}

TEST_F(AnimObjectRenderTest, HiddenPartsDrawNothingButTheirChildrenDraw)
{
    std::unique_ptr<CAnimObject> soldier = Load("DEMO\\soldier");
    ASSERT_TRUE(soldier) << TakeLines();
    ASSERT_EQ(Collect(*soldier, 1.0f), 1);
    ASSERT_EQ(m_request.count, 3);
    EXPECT_EQ(m_atoms[0].serial, 1);
    EXPECT_EQ(m_atoms[2].serial, 3);  // one part counter step per part
    EXPECT_TRUE(soldier->WasDrawn());
    // The rifle's atom carries its hand bone's matrix times the part's offset.
    const CAnimObject::t_part& rifle = *soldier->GetParts()[2];
    const Matrix44 world = rifle.bone->tm.Multiply(rifle.local);
    for (int k = 0; k < 12; ++k)
        EXPECT_FLOAT_EQ(m_atoms[2].world[k], world.m[k]) << k;

    // The root's figure hidden: the helmet and the rifle still draw.
    soldier->SetPartEnabled(soldier->GetParts()[0].get(), 0, 0);
    ASSERT_EQ(Collect(*soldier, 1.0f), 1);
    ASSERT_EQ(m_request.count, 2);
    EXPECT_EQ(m_atoms[0].mesh, soldier->GetParts()[1]->mesh);
    // The whole subtree disabled: nothing.
    soldier->SetPartEnabled(soldier->GetParts()[0].get(), 0, 1);
    ASSERT_EQ(Collect(*soldier, 1.0f), 1);
    EXPECT_EQ(m_request.count, 0);
    soldier->SetPartEnabled(soldier->GetParts()[0].get(), 1, 1);

    // Two atoms of room for three parts: 0, with the first two written.
    EXPECT_EQ(Collect(*soldier, 1.0f, 2), 0);
    EXPECT_EQ(m_request.count, 2);
}

TEST_F(AnimObjectRenderTest, DetailCullingHidesANodeWithItsSubtree)
{
    std::unique_ptr<CAnimObject> soldier = Load("DEMO\\soldier");
    ASSERT_TRUE(soldier) << TakeLines();
    // A viewer 10 units down the z axis looking along it: w = z + 10.
    auto setup = [&](float threshold) {
        m_request.view_proj.SetIdentity();
        m_request.view_proj.m[10] = 0.0f, m_request.view_proj.m[14] = 1.0f, m_request.view_proj.m[15] = 0.0f;
        m_request.view_w = 10.0f;
        m_request.view_axis[0] = 1.0f;
        m_request.dcull_threshold = threshold;
    };
    auto collect = [&](float threshold) {
        m_atoms.assign(16, CRenderAtom());
        setup(threshold);
        m_request.out = m_atoms.data();
        m_request.capacity = 16;
        m_request.count = 0;
        m_request.flags = RATOM_DETAIL_CULL;
        Matrix44 identity;
        identity.SetIdentity();
        EXPECT_EQ(soldier->GetRenderAtoms(&m_request, identity), 1);
        return m_request.count;
    };
    m_request = CRenderAtomRequest();
    EXPECT_EQ(collect(0.0001f), 3);
    // The root node spans the whole figure (about 18 units at distance 10); a threshold above its
    // projected size hides it and every node below it, however large.
    EXPECT_EQ(collect(2.0f), 0);
}

TEST_F(AnimObjectRenderTest, TheCollectionDetailCullingAndTheFrameBoxAreTimedByTheirCounters)
{
    std::unique_ptr<CAnimObject> soldier = Load("DEMO\\soldier");
    ASSERT_TRUE(soldier) << TakeLines();
    const struct {
        const char* label;
        const char* group;
        uint32_t calls;  // in the collection below
    } kCounters[] = {
        {"CAnimObject_GetRenderAtoms", "Render", 1},
        {"CAnimObject_DetailCullNode", "Render", 3},  // the nodes with a part
        {"g_AnimObjectGetFrameAABB - cached", "AI", 1},
        {"g_AnimObjectGetFrameAABB - noncached", "AI", 1},
    };
    const auto samples = [](const char* label, const char* group) -> int64_t {
        const CPerfMonitor* counter = GetPerfMonitorMgr()->Find(label, group);
        return counter ? int64_t(counter->m_samples) : -1;
    };
    // The collection makes the frame box current (computed), and an asking owner finds it cached.
    soldier->InvalidatePoseCache();
    int64_t before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = std::max<int64_t>(samples(kCounters[i].label, kCounters[i].group), 0);
    m_request = CRenderAtomRequest();
    m_atoms.assign(16, CRenderAtom());
    m_request.out = m_atoms.data();
    m_request.capacity = 16;
    m_request.flags = RATOM_DETAIL_CULL;
    m_request.view_proj.SetIdentity();
    m_request.view_w = 10.0f;
    Matrix44 identity;
    identity.SetIdentity();
    ASSERT_EQ(soldier->GetRenderAtoms(&m_request, identity), 1);
    Vec3 min, max;
    EXPECT_EQ(soldier->GetFrameAABB(&min, &max), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(samples(kCounters[i].label, kCounters[i].group), before[i] + kCounters[i].calls)
            << kCounters[i].label;
}

TEST(QuantizeBoxTest, BoxesWidenToWholeUnitsWithinSixteenBits)
{
    const struct {
        Vec3 min, max;
        int16_t qmin[3], qmax[3];
    } kCases[] = {
        {Vec3(-1.5f, 0.0f, 2.2f), Vec3(2.1f, 0.0f, 2.7f), {-2, 0, 2}, {3, 0, 3}},
        {Vec3(-0.0001f, 0.9999f, -7.0f), Vec3(0.0001f, 1.0001f, -7.0f), {-1, 0, -7}, {1, 2, -7}},
        {Vec3(-40000.0f, -1e30f, 32767.5f), Vec3(40000.0f, 1e30f, 32767.5f), {-32767, -32767, 32767},
         {32767, 32767, 32767}},
        // Not a number: the far end of the range, so the box still covers it.
        {Vec3(NAN, 0.0f, -INFINITY), Vec3(NAN, 0.0f, INFINITY), {-32767, 0, -32767}, {32767, 0, 32767}},
    };
    for (const auto& c : kCases) {
        int16_t qmin[3], qmax[3];
        QuantizeBox(c.min, c.max, qmin, qmax);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(qmin[i], c.qmin[i]) << c.min.x << " " << i;
            EXPECT_EQ(qmax[i], c.qmax[i]) << c.max.x << " " << i;
        }
    }
}

} // namespace
} // namespace anim_test

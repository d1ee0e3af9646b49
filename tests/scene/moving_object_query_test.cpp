// Objects that move every frame stay findable: the subdivision's sphere
// query and line trace over a scattered world in which a few boxes travel a
// closed path in small steps (as a prop on a rail does) and now and then
// jump far, against every box tested in turn after each step.
#include "scene_fixture.h"

#include "support/scene/box_node.h"

#include "core/server/engine_core.h"
#include "foundation/geometry/box_queries.h"
#include "foundation/rtti/link_lists.h"
#include "scene/subdivision/daabb_subdiv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace scene_test {
namespace {

using scene_support::CBoxNode;

// The objects a sphere query visits.
class CMovingSphereVisitor : public CSubdivObjectVisitor {
public:
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3*, const Vec3*) override
    {
        m_found.insert(object);
        return true;
    }
    std::set<CSceneObject*> m_found;
};

// 1 when the sphere touches the box: the nearest point of the box lies within the radius.
bool SphereTouchesBox(const Vec3& centre, float radius, const Vec3& min, const Vec3& max)
{
    const double dx = std::max({double(min.x) - centre.x, 0.0, double(centre.x) - max.x});
    const double dy = std::max({double(min.y) - centre.y, 0.0, double(centre.y) - max.y});
    const double dz = std::max({double(min.z) - centre.z, 0.0, double(centre.z) - max.z});
    return dx * dx + dy * dy + dz * dz <= double(radius) * radius;
}

class MovingObjectQueryTest : public SceneObjectTest {
protected:
    void SetUp() override
    {
        SceneObjectTest::SetUp();
        ASSERT_EQ(GetCoreLinkList().Walk(m_engine.get()), 0);
        m_sub.reset(dynamic_cast<CDAABBSubdiv*>(m_engine->CreateObject("scene_subdiv_daabb")));
        ASSERT_NE(m_sub, nullptr);
        m_scene->m_subdivision = m_sub.get();
    }
    void TearDown() override
    {
        m_scene->m_subdivision = nullptr;
        m_sub.reset();
        SceneObjectTest::TearDown();
    }

    std::unique_ptr<CDAABBSubdiv> m_sub;
};

TEST_F(MovingObjectQueryTest, BoxesMovedEveryFrameAreFoundWhereTheyAreNowAndNotWhereTheyWere)
{
    std::mt19937 random(11);
    std::vector<CBoxNode*> boxes;
    std::uniform_real_distribution<float> corner(0.0f, 100.0f), size(0.5f, 3.0f);
    for (int i = 0; i < 400; ++i) {
        const Vec3 min(corner(random), corner(random) * 0.2f, corner(random));
        CBoxNode* box = Make<CBoxNode>("b" + std::to_string(i));
        box->SetBox(min, Vec3(min.x + size(random), min.y + size(random), min.z + size(random)));
        box->EstablishSceneLinks();
        boxes.push_back(box);
    }
    m_sub->Build();
    // Five of them lap circles of radius 6 to 30 round the middle, 0.05 rad a frame; every 50th
    // frame one jumps to the far corner and back.
    std::uniform_real_distribution<float> place(-10.0f, 110.0f), height(-2.0f, 22.0f), radius(0.5f, 8.0f);
    for (int frame = 1; frame <= 300; ++frame) {
        for (int k = 0; k < 5; ++k) {
            const float angle = 0.05f * float(frame) + 1.2f * float(k), ring = 6.0f + 6.0f * float(k);
            Vec3 at(50.0f + ring * std::cos(angle), 2.0f + float(k), 50.0f + ring * std::sin(angle));
            if (frame % 50 == 0 && k == frame / 50 % 5)
                at = Vec3(140.0f, 30.0f, 140.0f);
            boxes[size_t(k)]->MoveTo(at, Vec3Add(at, Vec3(1.0f, 1.0f, 1.0f)));
        }
        // A sphere at each mover's centre finds it, and a trace through it stops at it or nearer.
        for (int k = 0; k < 5; ++k) {
            CBoxNode* mover = boxes[size_t(k)];
            const Vec3 centre = Vec3Scale(Vec3Add(mover->m_min, mover->m_max), 0.5f);
            CMovingSphereVisitor visitor;
            m_sub->ProcessObjectsInSphere(&visitor, nullptr, centre, 0.25f, nullptr);
            ASSERT_EQ(visitor.m_found.count(mover), 1u) << "frame " << frame << " mover " << k;
            const Vec3 from = Vec3Add(centre, Vec3(0.0f, 50.0f, 0.0f));
            t_trace_hit hit;
            t_trace_query query;
            query.start = &from;
            query.end = &centre;
            query.hits = &hit;
            query.capacity = 1;
            ASSERT_TRUE(m_sub->TraceLine(query, 0)) << "frame " << frame << " mover " << k;
            EXPECT_GE(hit.mesh_hit.point.y, mover->m_max.y) << "frame " << frame << " mover " << k;
        }
        // A random sphere finds exactly the boxes it touches, movers' old places included.
        const Vec3 centre(place(random), height(random), place(random));
        const float r = radius(random);
        CMovingSphereVisitor visitor;
        m_sub->ProcessObjectsInSphere(&visitor, nullptr, centre, r, nullptr);
        std::set<CSceneObject*> expected;
        for (CBoxNode* box : boxes) {
            if (SphereTouchesBox(centre, r, box->m_min, box->m_max))
                expected.insert(box);
        }
        ASSERT_EQ(visitor.m_found, expected) << "frame " << frame;
    }
    EXPECT_TRUE(m_sub->Validate());
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
}  // namespace scene_test

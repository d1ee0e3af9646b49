// The shared geometry services: closest points of a line and a segment (a
// table of the three branches and the parallel case) and random directions in
// a cone (the order of the two draws, the axis at angle 0, the whole sphere at
// pi), the sphere collection that leaves helpers out, and the registration of
// the navigation classes and of the bone controller.
#include "waypoint_fixture.h"

#include "anim/bone_access.h"
#include "foundation/rtti/rtti.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/nav_services.h"
#include "scene/object/helper_object.h"

#include "foundation/random/mt_random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace navigation_test {
namespace {

struct t_closest_case {
    const char* what;
    Vec3 a0, a1, b0, b1;
    float value, s, t;
};

TEST(NavServices, LineSegmentClosestCoversCrossingParallelAndEndCases)
{
    const t_closest_case cases[] = {
        // The x axis against a segment crossing it at x = 3, a quarter along.
        {"crossing", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(3, -1, 0), Vec3(3, 3, 0), 0.0f, 3.0f, 0.25f},
        // Parallel at distance 2: b0 projects to s = 4 (the line's points one unit apart).
        {"parallel", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(4, 2, 0), Vec3(9, 2, 0), 4.0f, 4.0f, 0.0f},
        // A segment pointing away from the line: its end b1 is nearest, 1 above the line.
        {"end b1", Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(5, 0, 6), Vec3(5, 1, 1), 2.0f, 2.5f, 1.0f},
        // ... and pointing the other way: its start b0, at t = 0 by the first branch.
        {"end b0", Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(5, 1, 1), Vec3(5, 0, 6), 2.0f, 2.5f, 0.0f},
    };
    for (const t_closest_case& c : cases) {
        float s = -99, t = -99;
        const float value = LineSegmentClosest(c.a0, c.a1, c.b0, c.b1, &s, &t);
        EXPECT_NEAR(value, c.value, 1e-4f) << c.what;
        EXPECT_NEAR(s, c.s, 1e-5f) << c.what;
        EXPECT_NEAR(t, c.t, 1e-6f) << c.what;
        EXPECT_EQ(LineSegmentClosest(c.a0, c.a1, c.b0, c.b1, nullptr, nullptr), value) << c.what << ": outputs optional";
    }
    float t = 0;
    LineSegmentClosest(Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(3, -1, 0), Vec3(3, 3, 0), nullptr, &t);
    EXPECT_GT(t, 0.0f);
    EXPECT_LT(t, 1.0f);
}

TEST(NavServices, RandomDirInConeDrawsTheAngleFirstAndCoversItsCap)
{
    // The draws come from g_random, the angle about Y first: replay them on a copy.
    CMTRandom replay = g_random;
    const uint32_t a = replay.RandInt();
    const uint32_t b = replay.RandInt();
    Vec3 dir;
    RandomDirInCone(&dir, 1.0f);
    const float y = 1.0f - RandUnit(b) * (1.0f - std::cos(1.0f));
    const float phi = RandUnit(a) * 6.2831855f;
    EXPECT_FLOAT_EQ(dir.y, y);
    EXPECT_NEAR(std::atan2(dir.z, dir.x), phi > 3.14159265f ? phi - 6.2831855f : phi, 1e-4f);

    for (int i = 0; i < 100; ++i) {
        RandomDirInCone(&dir, 0.0f);
        EXPECT_NEAR(dir.x, 0.0f, 1e-6f);
        EXPECT_EQ(dir.y, 1.0f);
        EXPECT_NEAR(dir.z, 0.0f, 1e-6f);
    }

    int below = 0, above = 0, off_unit = 0;
    float min_y = 1.0f;
    for (int i = 0; i < 10000; ++i) {
        RandomDirInCone(&dir, 3.14159265f);
        (dir.y < 0 ? below : above) += 1;
        min_y = std::fmin(min_y, dir.y);
        off_unit += std::fabs(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z - 1.0f) > 1e-5f;
    }
    EXPECT_GT(below, 4500) << "the whole sphere, half of it below";
    EXPECT_GT(above, 4500);
    EXPECT_LT(min_y, -0.99f);
    EXPECT_EQ(off_unit, 0);
}

// A subdivision whose sphere query visits its objects in order, whatever the sphere, and notes
// whether the visitor ever asked to stop.
class CListSubdivision : public CBoxSubdivision {
public:
    int ProcessObjectsInSphere(CSubdivObjectVisitor* visitor, void* context, const Vec3&, float,
                               CSceneObject*) override
    {
        for (CSceneObject* object : objects)
            stopped |= !visitor->VisitObject(object, context, nullptr, nullptr);
        return 1;
    }
    std::vector<CSceneObject*> objects;
    bool stopped = false;
};

using NavServicesScene = WaypointTest;

TEST_F(NavServicesScene, CollectObjectsInSphereKeepsGeometryNodesAndNeverAHelper)
{
    CListSubdivision subdivision;
    m_scene->m_subdivision = &subdivision;
    scene_support::CBoxNode* first = AddWall(Vec3(0, 0, 0), Vec3(1, 1, 1));
    auto* helper = NewSceneObject<CHelperObject>(m_scene.get());
    m_objects.emplace_back(helper);
    scene_support::CBoxNode* second = AddWall(Vec3(2, 0, 0), Vec3(3, 1, 1));
    subdivision.objects = {first, helper, second};
    std::vector<CSceneObject*> found = {helper};  // appended to, not replaced
    EXPECT_EQ(CollectObjectsInSphere(m_scene.get(), Vec3(0, 0, 0), 5.0f, &found), 1);
    EXPECT_EQ(found, (std::vector<CSceneObject*>{helper, first, second}));
    EXPECT_FALSE(subdivision.stopped) << "the visitor always asks for more";
    m_scene->m_subdivision = &m_subdivision;
}

// The classes of the graphs and the bone controller the game objects use are each registered once
// under their own name, with their parents.
TEST(NavServices, TheRegistryKnowsTheNavigationClassesAndTheBoneControllerOnce)
{
    const struct {
        const CRTTI* rtti;
        const char* name;
        const CRTTI* parent;
    } cases[] = {
        {&CBoneControllerImpl::ms_rtti, "CBoneControllerImpl", &CBaseObject::ms_rtti},
        {&CNavigGraph::ms_rtti, "CNavigGraph", &CHelperObject::ms_rtti},
        {&CNavigNode::ms_rtti, "CNavigNode", &CSceneObject::ms_rtti},
        {&CNavigEdge::ms_rtti, "CNavigEdge", nullptr},
    };
    for (const auto& c : cases) {
        int found = 0;
        for (int i = 0; i < GetRegisteredClassCount(); ++i) {
            const CRTTI* rtti = GetRegisteredClass(i);
            if (rtti && std::strcmp(rtti->GetName(), c.name) == 0) {
                ++found;
                EXPECT_EQ(rtti, c.rtti) << c.name;
                EXPECT_EQ(rtti->GetParent(), c.parent) << c.name;
            }
        }
        EXPECT_EQ(found, 1) << c.name;
    }
}

}  // namespace
}  // namespace navigation_test

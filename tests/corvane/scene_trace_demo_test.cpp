// The scene's line trace on the demo level, the whole engine started as
// corvane starts it: the generated floor model stops segments that cross its
// top as the physics world's ray does, and a grenade throw's tested flight
// that crosses the floor is blocked by it.
#include "support/demo/demo_engine.h"

#include "core/server/engine_core.h"
#include "game/client/client_game.h"
#include "gameobjects/game_utils.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <gtest/gtest.h>


namespace {

class SceneTraceDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new CDemoEngine(CORVANE_DEMO_DIR); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    static CScene* Scene() { return s_engine->Game() ? dynamic_cast<CScene*>(s_engine->Core()->GetScene()) : nullptr; }
    // The middle of the floor's top.
    static Vec3 FloorMiddle(CSceneObject* floor)
    {
        Vec3 low, high;
        floor->GetCurrentBox(&low, &high);
        return Vec3(0.5f * (low.x + high.x), high.y, 0.5f * (low.z + high.z));
    }

    static CDemoEngine* s_engine;
};

CDemoEngine* SceneTraceDemo::s_engine = nullptr;

TEST_F(SceneTraceDemo, TheFloorModelStopsTheScenesTraceAsItStopsThePhysicsRay)
{
    CScene* scene = Scene();
    ASSERT_NE(scene, nullptr) << "the engine did not start";
    CSceneObject* floor = scene->ObjectForName("floor");
    ASSERT_NE(floor, nullptr);
    CPhysSimCtx* physics = scene->GetPhysSimCtx();
    ASSERT_NE(physics, nullptr);
    const Vec3 middle = FloorMiddle(floor);
    // Straight down and slanted, nearest and any hit, over the middle and near an edge.
    const struct t_case {
        Vec3 above, below;
        uint32_t flags;
    } cases[] = {
        {{0, 50, 7}, {0, -50, 7}, 0},
        {{33, 50, 7}, {33, -50, 7}, t_trace_query::kAnyHit},
        {{-60, 20, -60}, {-20, -20, -20}, 0},
        {{75, 10, 70}, {75, -10, 75}, t_trace_query::kAnyHit},
    };
    for (const t_case& c : cases) {
        const Vec3 above = Vec3Add(middle, c.above), below = Vec3Add(middle, c.below);
        t_trace_hit hit;
        t_trace_query query;
        query.start = &above;
        query.end = &below;
        query.flags = c.flags;
        query.hits = &hit;
        query.capacity = 1;
        ASSERT_TRUE(scene->TraceLine(query)) << c.above.x << " " << c.above.z;
        EXPECT_EQ(hit.object, floor);
        EXPECT_NEAR(hit.mesh_hit.point.y, middle.y, 1e-3f);

        float fraction = 2.0f;
        t_phys_ray_query ray;
        ray.start = above;
        ray.end = below;
        ray.out_fraction = &fraction;
        ASSERT_EQ(physics->TraceRay(ray), 1);
        const float crossing = c.above.y / (c.above.y - c.below.y);
        EXPECT_NEAR(fraction, crossing, 1e-3f) << c.above.x << " " << c.above.z;
    }
}

// A throw tests only the first 95 % of its flight: a target just under the floor, whose flight
// crosses the floor in that last part, is reached; a deep one, whose flight crosses the floor
// before it, is blocked by the floor.
TEST_F(SceneTraceDemo, AThrowIsBlockedByTheFloorWhereItsTestedFlightCrossesIt)
{
    CScene* scene = Scene();
    ASSERT_NE(scene, nullptr) << "the engine did not start";
    CSceneObject* floor = scene->ObjectForName("floor");
    ASSERT_NE(floor, nullptr);
    const Vec3 middle = FloorMiddle(floor);
    const Vec3 from = Vec3Add(middle, Vec3(0, 2, 0));
    const struct t_case {
        Vec3 target;
        bool found;
    } cases[] = {
        {{3, -0.5f, 0}, true},
        {{3, -40, 0}, false},
        {{-4, -60, 2}, false},
    };
    for (const t_case& c : cases) {
        const Vec3 to = Vec3Add(middle, c.target);
        Vec3 velocity;
        CSceneObject* blocker = nullptr;
        EXPECT_EQ(ThrowTrace(s_engine->Game(), from, to, 2.0f, 40.0f, nullptr, nullptr, 0, &velocity, &blocker, 0),
                  c.found ? 1 : 0)
            << c.target.y;
        EXPECT_EQ(blocker, c.found ? nullptr : floor) << c.target.y;
    }
}

}  // namespace

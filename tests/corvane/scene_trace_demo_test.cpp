// The scene's line trace on the demo level, the whole engine started as
// corvane starts it: the generated floor model stops segments that cross its
// top as the physics world's ray does, a grenade throw's tested flight
// that crosses the floor is blocked by it, and two traces of one segment
// answered in one walk of the level's tree (a player's bullet and its fly-by
// notice) answer as two traces do.
#include "support/demo/demo_engine.h"

#include "core/server/engine_core.h"
#include "foundation/random/mt_random.h"
#include "game/client/client_game.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "gameplay/object/custom_object.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <gtest/gtest.h>

#include <vector>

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

// The walk that answers two traces at once hands each the objects its own walk would: over
// segments across the level and through every object's box, the player's bullet trace (ignoring
// the player) beside its fly-by notice's trace, and beside a bullet trace that ignores the object
// the segment aims at instead, give the records, pass counts and counts of two TraceLine calls.
// (On this level the bullet's and the notice's traces agree; the second pair does not.)
TEST_F(SceneTraceDemo, TwoTracesInOneWalkAnswerAsTwoTraces)
{
    CScene* scene = Scene();
    ASSERT_NE(scene, nullptr) << "the engine did not start";
    std::vector<CBaseObject*> objects;
    scene->ListObjects(objects);
    CGameObject* player = nullptr;
    std::vector<CSceneObject*> placed;
    for (CBaseObject* object : objects) {
        auto* scene_object = dynamic_cast<CSceneObject*>(object);
        if (!scene_object)
            continue;
        placed.push_back(scene_object);
        auto* game_object = dynamic_cast<CGameObject*>(scene_object->GetGameObject());
        if (!player && IsPlayerObject(game_object))
            player = game_object;
    }
    ASSERT_NE(player, nullptr);
    CCustomObject* part = CustomObjectOf(player);
    ASSERT_NE(part, nullptr);
    CBaseObject* own = player->GetSceneObject();
    Vec3 low, high;
    ASSERT_TRUE(scene->GetWorldBounds(&low, &high));

    // Segments from anywhere in the world box (a little beyond it) to anywhere, then from anywhere
    // through each placed object's box to past it.
    CMTRandom random;
    random.Seed(212);
    random.Reload();
    const auto anywhere = [&]() {
        const auto along = [&](float a, float b) { return RandLerp(a - 2.0f, b + 2.0f, random.RandInt()); };
        return Vec3(along(low.x, high.x), along(low.y, high.y), along(low.z, high.z));
    };
    struct t_segment {
        Vec3 a, b;
        CSceneObject* aimed;  // the object whose box it crosses, null for one from anywhere
    };
    std::vector<t_segment> segments;
    for (int i = 0; i < 1500; ++i)
        segments.push_back({anywhere(), anywhere(), nullptr});
    for (CSceneObject* object : placed) {
        Vec3 min, max;
        object->GetCurrentBox(&min, &max);
        const Vec3 centre = Vec3Scale(Vec3Add(min, max), 0.5f);
        for (int i = 0; i < 6; ++i) {
            const Vec3 from = anywhere();
            segments.push_back({from, Vec3Add(centre, Vec3Scale(Vec3Sub(centre, from), 0.25f * float(i))), object});
        }
    }

    const auto bullet_query = [&](const Vec3& a, const Vec3& b, CBaseObject* ignored, t_trace_hit* hit) {
        t_trace_query query;
        query.start = &a;
        query.end = &b;
        query.flags = CScene::kRayFirstHitFlags;
        query.excluded_flags = CScene::kRayExcludedFlags;
        query.ignored[0] = ignored;
        query.hits = hit;
        query.capacity = 1;
        return query;
    };
    const auto same = [](const t_trace_query& alone, const t_trace_query& paired) {
        if (alone.count != paired.count || alone.flags != paired.flags ||
            alone.pass_count[0] != paired.pass_count[0] || alone.pass_count[1] != paired.pass_count[1])
            return false;
        if (!alone.count)
            return true;
        const t_trace_hit& x = alone.hits[0];
        const t_trace_hit& y = paired.hits[0];
        const auto equal = [](const Vec3& u, const Vec3& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
        return x.object == y.object && x.phys_object == y.phys_object && equal(x.mesh_hit.point, y.mesh_hit.point) &&
               x.mesh_hit.triangle == y.mesh_hit.triangle && x.mesh_hit.mesh == y.mesh_hit.mesh &&
               (!(alone.flags & MESH_TRACE_NORMAL) || equal(x.mesh_hit.normal, y.mesh_hit.normal));
    };
    int hits = 0, differing[2] = {};
    for (size_t i = 0; i < segments.size(); ++i) {
        const Vec3& a = segments[i].a;
        const Vec3& b = segments[i].b;
        for (int kind = 0; kind < 2; ++kind) {
            t_trace_hit first_alone, second_alone, first_paired, second_paired;
            t_trace_query first = bullet_query(a, b, own, &first_alone);
            t_trace_query second;
            if (kind == 0)
                ASSERT_EQ(part->FlyByTrace(a, b, &second, &second_alone), scene);
            else
                second = bullet_query(a, b, segments[i].aimed, &second_alone);
            t_trace_query first_pair = first, second_pair = second;
            first_pair.hits = &first_paired;
            second_pair.hits = &second_paired;
            scene->TraceLine(first);
            scene->TraceLine(second);
            const int32_t traces = scene->GetTraceCount(0);
            scene->TraceLinePair(first_pair, second_pair);
            EXPECT_EQ(scene->GetTraceCount(0), traces + 2);
            ASSERT_TRUE(same(first, first_pair)) << "segment " << i << ", kind " << kind << ", the bullet's trace";
            ASSERT_TRUE(same(second, second_pair)) << "segment " << i << ", kind " << kind << ", the second trace";
            hits += first.count != 0;
            differing[kind] +=
                first.count != second.count || (first.count && first_alone.object != second_alone.object);
        }
    }
    // The segments meet the level's objects, and the traces of the second pair disagree often
    // enough that a walk that let one trace's hit prune the other's would show.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(differing[1], 50);
}

}  // namespace

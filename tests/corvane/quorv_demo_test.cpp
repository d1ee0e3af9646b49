// The physics plug-in for real: the whole engine started as corvane starts it, with the plug-in's
// engine that the demo's core.exec names in "physics_engine_factory", loads the demo level into a
// scene whose simulation context is the plug-in's; its settings answer the path "phys", "core",
// name; the floor's static body stops a vertical ray from 100 units above it at its height; a
// static box body made through it adds its four walls to the navigation constraint, and the
// player constraint stays empty; the door knob, linked under the door, has its body where it
// stands in the world; the game's frames drop a box onto a static box, where it
// comes to rest and sleeps; the level's push-warp and dragger bind their crates, the dragger
// holds its crate's body with a joint, and they, the lamp's rope and the doorway cloth write back
// the blocks the level holds; the window's glass pane, shot, breaks into shards that the game's
// frames fly, rest, shrink and free; the lamp swings on its rope from its world point and falls
// once the rope is shot; the doorway cloth, asleep, wakes when shot and its mesh follows its
// particles; the bridge rail's chain of segments hangs between its two world points and drops
// its far end once shot; the old level's first-generation rope comes back from the load as a
// second-generation rope holding its weight, the old lift stays a first-generation slider that
// raises its cage when "ElevatorMove" runs, stops by itself at the top and holds it there, and a
// saved copy of the level holds both blocks; the shell extractor loads the baked shell models and draws its shells
// where they fall; and the rail prop, a passive game object, rides the level's closed trajectory
// round and round as the game's frames step it.
#include "support/demo/demo_engine.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/io/ostream.h"
#include "foundation/io/text_lexer.h"
#include "game/client/client_game.h"
#include "gameobjects/vehicles/passive_obj.h"
#include "quorv/actuators/actuator2_dragger.h"
#include "quorv/actuators/actuator2_pushwarp.h"
#include "quorv/actuators/cloth/actuator2_cloth.h"
#include "quorv/actuators/glass/actuator2_glass.h"
#include "quorv/actuators/legacy/actuator_legacy.h"
#include "quorv/actuators/rope/actuator2_rope.h"
#include "quorv/actuators/ropeex/actuator2_ropeex.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/ropeex/quorv_ropeex.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/shape/quorv_cd_shape.h"
#include "quorv/shells/quorv_shell_extractor.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace {

float ReadPath(CEngineCore* core, const char* text)
{
    CNTuple::t_item* items = nullptr;
    CNTuple* path = CNTuple::FromPath(text, &items);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    float read = -1.0f;
    if (core->ReadCVarValue(*path, value))
        value.GetFloat(0, &read);
    CNTuple::DestroyPath(path, items);
    return read;
}

int WritePath(CEngineCore* core, const char* text, float written)
{
    CNTuple::t_item* items = nullptr;
    CNTuple* path = CNTuple::FromPath(text, &items);
    CNTuple::t_item item;
    CNTuple value(&item, 1);
    value.SetFloat(0, written);
    const int done = core->WriteCVarValue(*path, value);
    CNTuple::DestroyPath(path, items);
    return done;
}

// The walls of the navigation constraint (their bottom corners, in the shape's order).
std::vector<std::pair<float, float>> NavigationWalls(CQuorvSimCtx* ctx)
{
    std::vector<std::pair<float, float>> walls;
    CQuorvRBody* body = ctx->GetNavigationConstraint();
    auto* shape = body ? static_cast<CQuorvCDShapeRigid*>(body->GetShape()) : nullptr;
    for (int i = 0; shape && i < shape->GetPrimitiveCount(); ++i)
        walls.emplace_back(shape->GetPrim(i)->params[0], shape->GetPrim(i)->params[2]);
    return walls;
}

// One engine for the suite, on the demo as it ships.
class QuorvDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new CDemoEngine(CORVANE_DEMO_DIR); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    // The level scene's simulation context (the plug-in's), or null.
    static CQuorvSimCtx* Ctx()
    {
        auto* scene = s_engine->Game() ? dynamic_cast<CScene*>(s_engine->Core()->GetScene()) : nullptr;
        CPhysSimCtx* base = scene ? scene->GetPhysSimCtx() : nullptr;
        return base && strcmp(base->GetRTTI()->GetName(), "CQuorvSimCtx") == 0 ? static_cast<CQuorvSimCtx*>(base)
                                                                              : nullptr;
    }
    static CDemoEngine* s_engine;
};

CDemoEngine* QuorvDemo::s_engine = nullptr;

TEST_F(QuorvDemo, TheDemoLevelRunsOnThePluginsContextItsFloorStopsARayAndAStaticBoxWallsTheAgentsIn)
{
    ASSERT_NE(s_engine->Game(), nullptr) << "the engine did not start";
    CEngineCore* core = s_engine->Core();
    auto* scene = dynamic_cast<CScene*>(core->GetScene());
    ASSERT_NE(scene, nullptr);
    CPhysSimCtx* base = scene->GetPhysSimCtx();
    ASSERT_NE(base, nullptr);
    ASSERT_STREQ(base->GetRTTI()->GetName(), "CQuorvSimCtx");
    auto* ctx = static_cast<CQuorvSimCtx*>(base);
    EXPECT_EQ(ctx->IsPrepared(), 1);

    EXPECT_EQ(ReadPath(core, "phys.core.physics_err_red"), 0.1f);
    EXPECT_EQ(WritePath(core, "phys.core.physics_contact_err_red", 0.25f), 1);
    EXPECT_EQ(ctx->physics_contact_err_red, 0.25f);

    // The floor's static body, in the grids Prepare built: a vertical ray through the middle of
    // its box from 100 units above (far above the scene's box, which the grids span) stops at its
    // top.
    CSceneObject* floor = scene->ObjectForName("floor");
    ASSERT_NE(floor, nullptr);
    CQuorvRBody* ground = ctx->FindBodyOfObject(floor, 0);
    ASSERT_NE(ground, nullptr);
    EXPECT_NE(ctx->GetBodyFlags(ground) & QBF_GROUP1, 0u) << "the floor is static";
    Vec3 lo, hi;
    ground->GetWorldAABB(&lo, &hi);
    float fraction = -1.0f;
    t_phys_ray_query ray;
    ray.start = Vec3(0.5f * (lo.x + hi.x), hi.y + 100.0f, 0.5f * (lo.z + hi.z));
    ray.end = Vec3(ray.start.x, lo.y - 1.0f, ray.start.z);
    ray.out_fraction = &fraction;
    ASSERT_EQ(ctx->TraceRay(ray), 1);
    EXPECT_NEAR(ray.start.y + fraction * (ray.end.y - ray.start.y), hi.y, 1e-3f);

    const std::vector<std::pair<float, float>> before = NavigationWalls(ctx);
    auto* box = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
    ASSERT_NE(box, nullptr);
    box->SetPrimitiveBox(Vec3(1, 2, 3));
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(Vec3(500, 10, 500));
    box->SetWorldTM(at);
    EXPECT_EQ(ctx->RebuildConstraints(), 1);
    const std::vector<std::pair<float, float>> after = NavigationWalls(ctx);
    ASSERT_EQ(after.size(), before.size() + 4) << "the box's four walls";
    // The box is the newest active body: its walls come last.
    const std::set<std::pair<float, float>> corners(after.end() - 4, after.end());
    EXPECT_EQ(corners, (std::set<std::pair<float, float>>{{499, 497}, {499, 503}, {501, 497}, {501, 503}}));
    EXPECT_EQ(ctx->GetPlayerConstraint(), nullptr);
    EXPECT_EQ(ctx->DestroyPhysObj(box), 1);
}

// The door's knob, linked under the door in the level, is read before the load links it: its
// static body stands where the knob stands in the world (by the door, not at its offset from the
// door taken from the world's origin), and so do the navigation walls of its outline.
TEST_F(QuorvDemo, ALinkedPropsBodyStandsWhereThePropStandsInTheWorld)
{
    ASSERT_NE(Ctx(), nullptr);
    CSceneObject* knob = dynamic_cast<CScene*>(s_engine->Core()->GetScene())->ObjectForName("door_knob");
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(knob->GetParent(), nullptr) << "linked under the door";
    CQuorvRBody* body = Ctx()->FindBodyOfObject(knob, 0);
    ASSERT_NE(body, nullptr);
    Vec3 lo, hi;
    body->GetWorldAABB(&lo, &hi);
    const Vec3 at = knob->GetWorldTM().GetTranslation();
    EXPECT_LE(lo.x, at.x);
    EXPECT_GE(hi.x, at.x);
    EXPECT_LE(lo.z, at.z);
    EXPECT_GE(hi.z, at.z);
    EXPECT_GT(at.x, 60.0f) << "the knob is on the door, right of the floor's middle";
}

// The game's own frames step the scene: a driven box (creation word 4, nudged downwards, as a new
// body starts asleep) dropped 2 units onto a static box lands on it, rests and falls asleep
// within 300 frames of 1/60 s.
TEST_F(QuorvDemo, ABoxDroppedOntoAStaticBoxByTheGamesFramesRestsOnItAndSleeps)
{
    CQuorvSimCtx* ctx = Ctx();
    ASSERT_NE(ctx, nullptr);
    CSceneObject* floor = dynamic_cast<CScene*>(s_engine->Core()->GetScene())->ObjectForName("floor");
    ASSERT_NE(floor, nullptr);
    Vec3 lo, hi;
    ctx->FindBodyOfObject(floor, 0)->GetWorldAABB(&lo, &hi);
    const Vec3 middle(0.5f * (lo.x + hi.x), hi.y, 0.5f * (lo.z + hi.z));

    auto* base = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 2));
    ASSERT_NE(base, nullptr);
    base->SetPrimitiveBox(Vec3(2, 0.5f, 2));
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(Vec3(middle.x, middle.y + 0.5f, middle.z));
    base->SetWorldTM(at);
    ASSERT_EQ(ctx->RebuildStaticSubdiv(), 1);
    const float top = middle.y + 1.0f;

    auto* box = static_cast<CQuorvRBody*>(ctx->CreatePhysObj(PHT_RIGID, 4));
    ASSERT_NE(box, nullptr);
    box->SetMass(1.0f);
    box->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
    at.SetTranslation(Vec3(middle.x, top + 2.0f + 0.5f, middle.z));
    box->SetWorldTM(at);
    const Vec3 nudge(0, -0.1f, 0);
    box->SetVelocity(&nudge, nullptr);

    CClientGame* game = s_engine->Game();
    game->SetFixedTimeStep(1, 1.0f / 60);
    float lowest = box->worldTM.m[7];
    RunGameFrames(game, 300, [&] { lowest = std::min(lowest, box->worldTM.m[7]); });
    game->SetFixedTimeStep(0, 1.0f / 60);
    EXPECT_LT(lowest, top + 1.0f) << "the box fell";
    EXPECT_NEAR(box->worldTM.m[7], top + 0.5f, 0.05f) << "resting on the static box";
    EXPECT_NEAR(box->worldTM.m[0], 1.0f, 1e-3f) << "still upright";
    ASSERT_NE(box->physBody, nullptr);
    EXPECT_NE(box->physBody->m_flags & PHYSICS::PH_OBJ_SLEEPING, 0u) << "asleep";
    EXPECT_EQ(box->IsMoving(), 0);
    EXPECT_EQ(ctx->DestroyPhysObj(box), 1);
    EXPECT_EQ(ctx->DestroyPhysObj(base), 1);
    ctx->RebuildStaticSubdiv();
}

// The level's actuators: the push-warp binds its crate, the dragger the other, the tuning values
// come from the entity data, and each writes back the block the level holds (a saved copy keeps
// them unchanged).
TEST_F(QuorvDemo, TheLevelsActuatorsBindTheirCratesAndWriteTheirBlocksBack)
{
    ASSERT_NE(Ctx(), nullptr);
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    auto* push = dynamic_cast<CActuator2_PushWarp*>(scene->ObjectForName("crate_a_push"));
    auto* hold = dynamic_cast<CActuator2_Dragger*>(scene->ObjectForName("crate_b_hold"));
    ASSERT_NE(push, nullptr);
    ASSERT_NE(hold, nullptr);
    EXPECT_EQ(push->GetBody(0), scene->ObjectForName("crate_a"));
    EXPECT_EQ(push->m_prop_pushwarp_impulse, 0.5f) << "from the entity data";
    EXPECT_EQ(hold->GetBody(0), scene->ObjectForName("crate_b"));
    EXPECT_EQ(hold->m_prop_dragger_type, 2);
    // crate_b's physics record makes a body the physics core drives: the dragger holds it with its
    // joint (crate_a's is driven too, so that the push-warp's push moves it).
    CQuorvRBody* held = Ctx()->FindBodyOfObject(scene->ObjectForName("crate_b"), 0);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->physBody, nullptr);
    EXPECT_NE(hold->GetJoint(), nullptr);
    EXPECT_EQ(hold->GetDragBody(), held);

    std::ifstream file(std::string(CORVANE_DEMO_DIR) + "/DATA/SCENES/demo.scn_txt", std::ios::binary);
    std::stringstream level;
    level << file.rdbuf();
    for (CSceneObject* actuator : {static_cast<CSceneObject*>(push), static_cast<CSceneObject*>(hold),
                                   scene->ObjectForName("lamp_rope"), scene->ObjectForName("doorway_cloth"),
                                   scene->ObjectForName("bridge_rail")}) {
        ASSERT_NE(actuator, nullptr);
        COStreamMem out;
        out.SetMode(0, &g_TextLexer);
        out.Printf("\"%s\"\n", actuator->GetFactoryName());
        ASSERT_EQ(actuator->WriteRecord(&out), 1);
        const uint8_t* bytes = nullptr;
        size_t length = 0;
        out.GetFile()->GetData(&bytes, &length);
        const std::string written(reinterpret_cast<const char*>(bytes), length);
        EXPECT_NE(level.str().find(written), std::string::npos) << written;
    }
}

// The window's pane is built with its entity's values; a shot through its middle breaks it, and
// the game's 91 frames of 1/60 s take every shard through flight (a second), rest and fade until
// the last is freed and only the pane's pieces are drawn, with each shard kept where it came to
// rest as a piece of the pane's fracture node.
TEST_F(QuorvDemo, TheWindowPaneBreaksWhenShotAndItsShardsAreFreedAfter91Frames)
{
    ASSERT_NE(Ctx(), nullptr);
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    auto* pane = dynamic_cast<CActuator2_Glass*>(scene->ObjectForName("window_pane"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->m_prop_glass_sizex, 15.0f) << "from the entity data";
    ASSERT_EQ(pane->GetMesh().GetUsedIndexCount(), 6) << "intact";
    ASSERT_NE(pane->GetProxy(), nullptr);
    // One frame on the fixed step first: the clock the earlier tests left may run ahead of it.
    CClientGame* game = s_engine->Game();
    game->SetFixedTimeStep(1, 1.0f / 60);
    game->Iteration();
    game->PostFrame(game->GetRealTime());

    Matrix44 centre;
    pane->GetPointTM(0, &centre);
    pane->ApplyHit(centre.GetTranslation(), Vec3(0, 0, -1), 0.5f);
    ASSERT_EQ(pane->m_prop_glass_broken, 1);
    ASSERT_FALSE(pane->GetShards().empty());
    EXPECT_EQ(pane->GetFracture().GetPieceCount(), 0);
    const size_t flown = pane->GetShards().size();
    const int32_t live = pane->GetLiveEnd();
    RunGameFrames(game, 91);
    game->SetFixedTimeStep(0, 1.0f / 60);
    EXPECT_TRUE(pane->GetShards().empty());
    EXPECT_EQ(pane->GetMesh().GetUsedIndexCount(), live);
    EXPECT_EQ(pane->GetShardSystem()->GetCount(), 0);
    EXPECT_EQ(pane->GetFracture().GetPieceCount(), int32_t(flown));
}

// Runs the game's frames on the fixed step of 1/60 s, calling each after every frame.
void RunFrames(CClientGame* game, int frames, const std::function<void()>& each = nullptr)
{
    game->SetFixedTimeStep(1, 1.0f / 60);
    RunGameFrames(game, frames, each);
    game->SetFixedTimeStep(0, 1.0f / 60);
}

// The doorway cloth is built asleep from its entity's values; a shot through its middle throws the
// particles of the triangle it meets, and over the next frames the mesh follows its particles off
// the sheet's plane.
TEST_F(QuorvDemo, TheDoorwayClothWakesWhenShotAndItsMeshFollowsItsParticles)
{
    ASSERT_NE(Ctx(), nullptr);
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    auto* cloth = dynamic_cast<CActuator2_Cloth*>(scene->ObjectForName("doorway_cloth"));
    ASSERT_NE(cloth, nullptr);
    CQuorvParticleSystem* particles = cloth->GetParticles();
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(cloth->GetGridColumns(), 8) << "from the entity data";
    EXPECT_EQ(cloth->GetGridRows(), 10);
    ASSERT_NE(cloth->GetProxy(), nullptr);
    EXPECT_EQ(particles->IsAllAsleep(), 1);

    Matrix44 centre;
    cloth->GetPointTM(0, &centre);
    cloth->ApplyHit(centre.GetTranslation(), Vec3(0, 0, -0.1f), 1.0f);
    RunFrames(s_engine->Game(), 10);
    Matrix44 inverse;
    Mat44InverseAffine(centre, inverse);
    CActuatorMesh& mesh = cloth->GetMesh();
    ASSERT_EQ(mesh.Lock(), 1);
    float deepest = 0.0f;
    for (int32_t i = 0; i < mesh.GetUsedVertexCount(); ++i) {
        const Vec3& vertex = mesh.GetLockedVertices()[i].position;
        deepest = std::max(deepest, std::fabs(vertex.z));
        // The mesh was written at the frame's last sub-step: within the particles' last move.
        EXPECT_LT(Vec3Length(Vec3Sub(vertex, inverse.TransformPoint(*particles->GetParticlePosition(i)))), 0.15f)
            << "vertex " << i;
    }
    EXPECT_EQ(mesh.Unlock(), 1);
    EXPECT_GT(deepest, 0.3f) << "the sheet bulged where it was shot";
}

// The lamp hangs from its rope's world point: the rope's joint holds the lamp's body (the world at
// end 0; the body weighs its model's collision box) with the rope's length from the entity data,
// and the rope is drawn. Pushed sideways, the lamp swings on the rope, never farther from the point
// than the rope's length and never much nearer; shot (the rope is shootable), the rope loses its
// joint and its tube for good and the lamp falls.
TEST_F(QuorvDemo, TheLampSwingsOnItsRopeFromAWorldPointAndFallsWhenTheRopeIsShot)
{
    CQuorvSimCtx* ctx = Ctx();
    ASSERT_NE(ctx, nullptr);
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    auto* rope = dynamic_cast<CActuator2_Rope*>(scene->ObjectForName("lamp_rope"));
    CSceneObject* lamp = scene->ObjectForName("lamp");
    ASSERT_NE(rope, nullptr);
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(rope->m_prop_rope_length, 15.0f) << "from the entity data";
    CQuorvRBody* body = ctx->FindBodyOfObject(lamp, 0);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->physBody, nullptr) << "driven by the physics core";
    EXPECT_GT(body->physBody->m_local.mass, 0.0f) << "the lamp has weight";
    EXPECT_NE(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->GetEndBody(0), nullptr);
    EXPECT_EQ(rope->GetEndBody(1), body);
    EXPECT_GT(rope->GetMesh().GetUsedIndexCount(), 0) << "drawn";
    const Vec3 anchor = rope->EndPoint(0);
    EXPECT_NEAR(anchor.y - rope->EndPoint(1).y, 15.0f, 1e-2f) << "straight below";

    const Vec3 push(20.0f, 0.0f, 0.0f);
    body->WakeUp();
    body->SetVelocity(&push, nullptr);
    float nearest = 1e9f, farthest = 0.0f, widest = 0.0f;
    RunFrames(s_engine->Game(), 120, [&] {
        const Vec3 hook = rope->EndPoint(1);
        const float distance = Vec3Length(Vec3Sub(hook, anchor));
        nearest = std::min(nearest, distance);
        farthest = std::max(farthest, distance);
        widest = std::max(widest, std::fabs(hook.x - anchor.x));
    });
    EXPECT_GT(widest, 2.0f) << "the lamp swung";
    EXPECT_LT(farthest, 15.5f) << "held at the rope's length";
    EXPECT_GT(nearest, 13.0f) << "hanging, not riding up";

    EXPECT_EQ(rope->Activate(), 1);
    EXPECT_EQ(rope->m_prop_rope_shot, 1);
    EXPECT_EQ(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->GetMesh().GetUsedIndexCount(), 0) << "no longer drawn";
    EXPECT_EQ(rope->Rebuild(0), 1);
    EXPECT_EQ(rope->GetJoint(), nullptr) << "shot for good";
    const float hung = body->worldTM.m[7];
    RunFrames(s_engine->Game(), 60);
    EXPECT_LT(body->worldTM.m[7], hung - 10.0f) << "the lamp fell";
}

// The block a node writes, after its factory name, as a scene file holds it.
std::string WrittenBlock(CSceneObject* node)
{
    COStreamMem out;
    out.SetMode(0, &g_TextLexer);
    out.Printf("\"%s\"\n", node->GetFactoryName());
    if (!node->WriteRecord(&out))
        return "";
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    out.GetFile()->GetData(&bytes, &length);
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

TEST_F(QuorvDemo, TheOldRopeLoadsAsARopeTheOldLiftRaisesItsCageToItsLimitAndASavedCopyHoldsBoth)
{
    CQuorvSimCtx* ctx = Ctx();
    ASSERT_NE(ctx, nullptr);
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    auto* rope = dynamic_cast<CActuator2_Rope*>(scene->ObjectForName("weight_rope"));
    auto* lift = dynamic_cast<CActuator*>(scene->ObjectForName("lift"));
    ASSERT_NE(rope, nullptr) << "converted after the load";
    ASSERT_NE(lift, nullptr) << "a slider stays first-generation";
    CQuorvRBody* weight = ctx->FindBodyOfObject(scene->ObjectForName("weight"), 0);
    CQuorvRBody* cage = ctx->FindBodyOfObject(scene->ObjectForName("lift_cage"), 0);
    ASSERT_TRUE(weight && weight->physBody && cage && cage->physBody);
    EXPECT_EQ(rope->m_prop_rope_length, 15.0f) << "taken from the old node";
    EXPECT_EQ(rope->m_prop_rope_npoints, 6);
    EXPECT_NE(rope->GetJoint(), nullptr);
    EXPECT_EQ(rope->GetEndBody(1), weight);
    EXPECT_GT(rope->GetMesh().GetUsedIndexCount(), 0) << "drawn";
    EXPECT_EQ(lift->GetKind(), CActuator::KIND_SLIDER);
    ASSERT_NE(lift->GetJoint(), nullptr);
    EXPECT_EQ(lift->m_prop_slider_dampening, 500.0f) << "from the entity data";

    // A saved copy holds the converted rope's block and the lift's as the old level has it.
    COStreamMem saved;
    saved.SetMode(0, &g_TextLexer);
    ASSERT_EQ(scene->Write(&saved, 0, 0, 0), 1);
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    saved.GetFile()->GetData(&bytes, &length);
    const std::string copy(reinterpret_cast<const char*>(bytes), length);
    const std::string rope_block = WrittenBlock(rope);
    const std::string lift_block = WrittenBlock(lift);
    EXPECT_EQ(rope_block.rfind("\"Actuator2_Rope\"\n", 0), 0u);
    EXPECT_EQ(lift_block.rfind("\"Actuator\"\n{\n3\n1\n", 0), 0u) << lift_block;
    EXPECT_NE(copy.find(rope_block), std::string::npos) << rope_block;
    EXPECT_NE(copy.find(lift_block), std::string::npos) << lift_block;
    EXPECT_NE(lift->GetSysFlags() & SCENE_OBJECT_HIDDEN, 0u) << "a slider is not drawn outside editor mode";

    const float floor = cage->worldTM.m[7];
    ASSERT_EQ(lift->ElevatorMove(15.0f, 1000.0f), 1);
    float highest = floor;
    int frames = 0;
    RunFrames(s_engine->Game(), 180, [&] {
        highest = std::max(highest, cage->worldTM.m[7]);
        frames += lift->IsElevatorRunning();
    });
    EXPECT_EQ(lift->IsElevatorRunning(), 0) << "stopped by itself";
    EXPECT_GT(frames, 60) << "ran for a while first";
    EXPECT_GE(highest, floor + 25.0f);
    EXPECT_LT(highest, floor + 28.0f);
    EXPECT_GT(cage->worldTM.m[7], floor + 22.0f) << "held at the top";
    EXPECT_NEAR(cage->worldTM.m[3], 65.0f, 0.5f) << "carried along the slider";
}

// The bridge rail is a chain of 12 segments on 13 joints between two world points, drawn, each
// segment with weight; the game's frames keep its ends at the points; shot, it loses the joint at
// its far end, which then falls while its start stays held.
TEST_F(QuorvDemo, TheBridgeRailHangsBetweenItsWorldPointsAndDropsItsFarEndWhenShot)
{
    ASSERT_NE(Ctx(), nullptr);
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    auto* rail = dynamic_cast<CActuator2_RopeEx*>(scene->ObjectForName("bridge_rail"));
    ASSERT_NE(rail, nullptr);
    CQuorvRopeEx* rope = rail->GetRope();
    ASSERT_NE(rope, nullptr);
    ASSERT_EQ(rope->GetSegmentCount(), 12) << "from the entity data";
    ASSERT_EQ(rope->GetJointCount(), 13);
    EXPECT_GT(rail->GetMesh().GetUsedIndexCount(), 0) << "drawn";
    for (int i = 0; i < 12; ++i)
        EXPECT_GT(rope->GetSegment(i)->physBody->m_local.mass, 0.0f) << "segment " << i;

    const Vec3 start(-75.0f, 12.0f, -50.0f), end(-75.0f, 12.0f, -120.0f);
    const auto point = [rope](int i) {
        Matrix44 m;
        rope->GetSegmentTM(i, &m);
        return m.GetTranslation();
    };
    // The chain starts asleep and straight, as the physics core's new bodies do; the frames leave
    // it held at both points.
    RunFrames(s_engine->Game(), 60);
    EXPECT_LT(Vec3Length(Vec3Sub(point(0), start)), 1.0f) << "held at its start";
    EXPECT_LT(Vec3Length(Vec3Sub(point(12), end)), 1.0f) << "held at its end";

    EXPECT_EQ(rail->Activate(), 1);
    EXPECT_EQ(rope->GetJoint(12), nullptr) << "cut at its far end";
    EXPECT_NE(rope->GetJoint(11), nullptr) << "still held at its start";
    RunFrames(s_engine->Game(), 60);
    EXPECT_LT(point(12).y, end.y - 5.0f) << "the far end fell";
    EXPECT_LT(Vec3Length(Vec3Sub(point(0), start)), 1.0f);
}

// The shell extractor loads the three baked shell models and draws the shells it spawns where
// their particles fall.
TEST_F(QuorvDemo, TheShellExtractorLoadsTheBakedShellModelsAndDrawsItsShellsWhereTheyFall)
{
    CQuorvSimCtx* ctx = Ctx();
    ASSERT_NE(ctx, nullptr);
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    Vec3 lo, hi;
    ctx->FindBodyOfObject(scene->ObjectForName("floor"), 0)->GetWorldAABB(&lo, &hi);
    const Vec3 middle(0.5f * (lo.x + hi.x), hi.y, 0.5f * (lo.z + hi.z));

    CQuorvShellExtractor shells(ctx, scene);
    ASSERT_EQ(shells.Init(), 1);
    EXPECT_EQ(shells.GetVerticesPerShell(), 8);
    EXPECT_EQ(shells.GetIndicesPerShell(), 36);
    EXPECT_EQ(shells.GetMostShells(), 300);
    EXPECT_NEAR(shells.GetModel(CQuorvShellExtractor::SHELL_PISTOL).length, 3.5f, 1e-4f);
    EXPECT_NEAR(shells.GetModel(CQuorvShellExtractor::SHELL_SHOTGUN).length, 7.0f, 1e-4f);
    for (int kind = 0; kind < 3; ++kind) {
        Matrix44 at;
        at.SetIdentity();
        at.SetTranslation(Vec3(middle.x + 10.0f * float(kind), middle.y + 15.0f, middle.z));
        ASSERT_EQ(shells.Spawn(at, kind, Vec3(0, 20, 0), -1.0f), 1);
    }
    RunFrames(s_engine->Game(), 60);
    EXPECT_EQ(shells.GetShellCount(), 3) << "still within their five seconds";
    Vec3 drawn_lo, drawn_hi;
    shells.GetLocalBounds(&drawn_lo, &drawn_hi);
    EXPECT_LT(drawn_hi.y, middle.y + 15.0f) << "the drawn shells follow their falling particles";
}

// The rail prop starts following "prop_rail" in a loop as the level starts: over a lap and a
// fifth's worth of frames (the rail is about 166 long, the prop does 30 a second) it keeps to the
// rail's height and the triangle round its three corners, passes each corner and, past the end of
// the rail, still follows. Where on the loop the prop stands when the test begins depends on the
// tests before it, so the distance it covers is measured along its path, not from its start.
TEST_F(QuorvDemo, TheRailPropRidesTheLevelsTrajectoryRoundInALoop)
{
    auto* scene = dynamic_cast<CScene*>(s_engine->Core()->GetScene());
    ASSERT_NE(scene, nullptr);
    CSceneObject* prop = scene->ObjectForName("rail_prop");
    ASSERT_NE(prop, nullptr);
    auto* passive = dynamic_cast<CPassiveGObj*>(prop->GetGameObject());
    ASSERT_NE(passive, nullptr);
    EXPECT_EQ(passive->IsFollowing(), 1);
    EXPECT_EQ(passive->GetCycleType(), uint32_t(CPassiveGObj::CYCLE_LOOP));
    const Vec3 corners[] = {Vec3(40.0f, 15.0f, -30.0f), Vec3(60.0f, 15.0f, -90.0f), Vec3(20.0f, 15.0f, -90.0f)};
    float nearest[3] = {1e9f, 1e9f, 1e9f};
    Vec3 previous = prop->GetWorldTM().GetTranslation();
    float travelled = 0.0f;
    int off_rail = 0;
    RunFrames(s_engine->Game(), 400, [&] {
        const Vec3 at = prop->GetWorldTM().GetTranslation();
        off_rail += std::fabs(at.y - 15.0f) > 0.1f || at.x < 10.0f || at.x > 70.0f || at.z < -100.0f || at.z > -20.0f;
        for (int i = 0; i < 3; ++i)
            nearest[i] = std::min(nearest[i], Vec3Length(Vec3Sub(at, corners[i])));
        travelled += Vec3Length(Vec3Sub(at, previous));
        previous = at;
    });
    EXPECT_EQ(off_rail, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(nearest[i], 3.0f) << "corner " << i;
    EXPECT_GT(travelled, 100.0f) << "at least the rail less its longest side";
    EXPECT_EQ(passive->IsFollowing(), 1) << "a loop never ends";
}

} // namespace

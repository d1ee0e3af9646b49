// Helicopters for real: the whole engine on the demo level with the physics plug-in's context, a
// helicopter of the generated model (its vertical-level mesh beside it) under the demo's script,
// flying over the level's helicopter waypoints as the game's frames step it. A command list's
// "FlyTo" a helper 200 away ends once the flight arrives; "FireRocket" at a crate on the floor
// spawns the demo's rocket, which flies to the crate and explodes there, posting its damage to the
// crate's game object; the rotors' bones turn by "rotation_speed" x dt each frame.
#include "demo_placements.h"
#include "support/demo/demo_engine.h"

#include "gameobjects/event_keeper.h"

#include "anim/anim_sequencer.h"
#include "foundation/cmdlist/cmd_list.h"
#include "game/camera/camera.h"
#include "game/client/client_game.h"
#include "gameobjects/object_events.h"
#include "gameobjects/vehicles/helicopter.h"
#include "gameobjects/vehicles/rocket.h"
#include "geometry/model/anim_model.h"
#include "navigation/waypoint_data.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/helicopter/quorv_helicopter.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

using gameobjects_test::CEventKeeper;

class HelicopterDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new CDemoEngine(CORVANE_DEMO_DIR); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    static CScene* Scene() { return s_engine->Scene(); }
    static CQuorvSimCtx* Ctx()
    {
        CPhysSimCtx* base = Scene() ? Scene()->GetPhysSimCtx() : nullptr;
        return base && std::strcmp(base->GetRTTI()->GetName(), "CQuorvSimCtx") == 0
                   ? static_cast<CQuorvSimCtx*>(base)
                   : nullptr;
    }
    static void Frames(int count) { s_engine->RunFrames(count); }

    void SetUp() override
    {
        ASSERT_NE(s_engine->Game(), nullptr) << "the engine did not start";
        ASSERT_NE(Ctx(), nullptr);
        s_engine->Game()->SetFixedTimeStep(1, kFrame);
    }
    void TearDown() override
    {
        m_placements.Clear();
        s_engine->Game()->SetFixedTimeStep(0, kFrame);
    }

    // The demo helicopter at the point, its vertical-level mesh beside it.
    CHelicopter* Helicopter(const Vec3& at)
    {
        m_placements.PlaceModel("VEHICLES\\helicopter_vmesh", "helicopter_vmesh", Vec3Add(at, Vec3(0, 0, -200)));
        CAnimModel* node = m_placements.PlaceModel("VEHICLES\\helicopter", "demo_heli", at);
        return node ? m_placements.Start<CHelicopter>(node, "demo_helicopter.script") : nullptr;
    }

    static CDemoEngine* s_engine;
    corvane_test::CDemoPlacements m_placements{s_engine};
};

CDemoEngine* HelicopterDemo::s_engine = nullptr;

TEST_F(HelicopterDemo, ACommandListFliesToAHelper200AwayOverTheLevelsWaypointsAndEnds)
{
    auto* waypoints = dynamic_cast<CWaypointData*>(Scene()->ObjectForName("ai_helicopters"));
    ASSERT_NE(waypoints, nullptr);
    EXPECT_EQ(waypoints->GetWaypointCount(), 9);

    CHelicopter* heli = Helicopter(Vec3(0, 10, -60));
    ASSERT_NE(heli, nullptr);
    EXPECT_NE(heli->GetVerticalMesh(), nullptr);
    EXPECT_NE(heli->GetRotor(0), nullptr);
    EXPECT_NE(heli->GetRotor(1), nullptr);
    ASSERT_NE(heli->GetPhysHelicopter(), nullptr);
    EXPECT_EQ(heli->GetWaypoints(), waypoints);
    m_placements.Place("helper", "heli_pad", Vec3(0, 40, 140));

    t_cmd_record fly;
    fly.name = "FlyTo";
    fly.params = "heli_pad";
    auto list = std::make_unique<CCmdList>("demo_heli", "approach");
    list->AddCommand(&fly);
    ASSERT_EQ(heli->SetCmdList(list.release(), 0), 1);
    ASSERT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_FLYING) << "the level's helicopter waypoints plan the path";

    const int frames =
        s_engine->RunFramesWhile(1800, [&] { return heli->GetOrderStateField() != CHelicopter::ORDER_DONE; });
    EXPECT_LT(frames, 1800) << "the flight arrived within 30 s";
    EXPECT_GT(frames, 60) << "200 units take more than a second";
    EXPECT_EQ(heli->GetOrderStateField(), CHelicopter::ORDER_DONE);
    EXPECT_NEAR(heli->GetPhysHelicopter()->GetPosition().z, 140.0f, 5.0f);
    EXPECT_NEAR(heli->GetWorldMatrix().GetTranslation().z, 140.0f, 5.0f) << "the model went with its flight";
}

TEST_F(HelicopterDemo, ARocketFiredAtACrateHitsItAndPostsItsExplosion)
{
    // The crate on the floor in front of the hovering helicopter, its body a resting box.
    const Vec3 crate_at(0, 0, 4);
    CAnimModel* crate = m_placements.PlaceModel("DEMO\\crate", "heli_crate", crate_at);
    ASSERT_NE(crate, nullptr);
    CEventKeeper* seen = m_placements.Start<CEventKeeper>(crate);
    auto* body = static_cast<CQuorvRBody*>(Ctx()->CreatePhysObj(PHT_RIGID, 4));
    body->SetMass(1.0f);
    body->SetPrimitiveBox(Vec3(5.0f, 5.0f, 5.0f));
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(Vec3Add(crate_at, Vec3(0, 5.0f, 0)));
    body->SetWorldTM(tm);

    CHelicopter* heli = Helicopter(Vec3(0, 25, -110));
    ASSERT_NE(heli, nullptr);
    ASSERT_EQ(heli->GetWeaponCount(), 3);
    EXPECT_EQ(heli->GetWeaponKind(0), CHelicopter::MOUNT_MUZZLE);
    EXPECT_EQ(heli->GetWeaponKind(1), CHelicopter::MOUNT_ROCKET);
    EXPECT_EQ(heli->GetWeaponKind(2), CHelicopter::MOUNT_ROCKET);
    Frames(2);  // the new bodies join the physics' queries with a step

    ASSERT_EQ(heli->FireRocket("heli_crate"), 1);
    auto* spawned = dynamic_cast<CAnimModel*>(Scene()->ObjectForName("rocket_0"));
    ASSERT_NE(spawned, nullptr) << "the demo's rocket entity";
    EXPECT_NE(spawned->GetAnimObject(), nullptr) << "with the generated rocket model";
    auto* rocket = spawned->GetGameObject() ? dynamic_cast<CRocket*>(spawned->GetGameObject()->GetObject()) : nullptr;
    ASSERT_NE(rocket, nullptr);
    ASSERT_NE(rocket->GetPhysRocket(), nullptr);
    Vec3 launch_point;
    Vec3 forward;
    ASSERT_EQ(heli->GetMuzzle(1, &launch_point, &forward), 1);
    EXPECT_LT(Vec3Length(Vec3Sub(spawned->GetWorldTM().GetTranslation(), launch_point)), 0.01f)
        << "from the first launch point";

    Vec3 last = spawned->GetWorldTM().GetTranslation();
    const int frames = s_engine->RunFramesWhile(600, [&] {
        if (!rocket->GetPhysRocket())
            return false;
        last = spawned->GetWorldTM().GetTranslation();
        return true;
    });
    EXPECT_LT(frames, 600) << "the rocket exploded";
    EXPECT_GT(frames, 10) << "it flew there";
    const Vec3 crate_middle = Vec3Add(crate_at, Vec3(0, 5.0f, 0));
    // The crate's half size is 5: its corners lie under 9 from its middle, and a frame's flight
    // is 2 more.
    EXPECT_LT(Vec3Length(Vec3Sub(last, crate_middle)), 11.0f) << "it ended at the crate";
    seen->ProcessPostedEvents();
    int damaged = 0;
    for (const CGameObjectEvent& event : seen->events)
        damaged += event.type == OE_DAMAGE;
    EXPECT_EQ(damaged, 1) << "the explosion's damage reached the crate's game object";
    EXPECT_EQ(Ctx()->DestroyPhysObj(body), 1);
}

TEST_F(HelicopterDemo, TheRotorBonesTurnByTheRotationSpeedEachFrame)
{
    // In front of the game's camera (behind the player, looking along its heading), which animates
    // what it sees.
    CCamera* camera = s_engine->Game()->GetCamera();
    Vec3 ahead = camera->GetDirection();
    ahead.y = 0.0f;
    Vec3Normalize(ahead);
    const Vec3 eye = camera->GetPosition();
    CHelicopter* heli = Helicopter(Vec3(eye.x + 124.0f * ahead.x, 0.0f, eye.z + 124.0f * ahead.z));
    ASSERT_NE(heli, nullptr);
    CAnimSequencer* sequencer = heli->GetModelAnimObject()->GetSequencer();
    ASSERT_NE(sequencer, nullptr);
    Frames(5);  // drawn, and so animated, from the frame after it joins the level
    const float step = 12.566371f * kFrame;  // the demo script's "rotation_speed"
    for (int frame = 0; frame < 3; ++frame) {
        sequencer->AccessMatrixCache(1);
        const Matrix44 hp_before = sequencer->FindBone("hp")->tm, vp_before = sequencer->FindBone("vp")->tm;
        Frames(1);
        sequencer->AccessMatrixCache(1);
        const Matrix44& hp = sequencer->FindBone("hp")->tm;
        const Matrix44& vp = sequencer->FindBone("vp")->tm;
        // The main rotor about y: its x column turns by the step in the x-z plane, y stays.
        EXPECT_NEAR(Vec3Dot(hp_before.GetColumn(0), hp.GetColumn(0)), std::cos(step), 1e-4f) << frame;
        EXPECT_NEAR(Vec3Dot(hp_before.GetColumn(1), hp.GetColumn(1)), 1.0f, 1e-5f) << frame;
        // The tail rotor about x.
        EXPECT_NEAR(Vec3Dot(vp_before.GetColumn(1), vp.GetColumn(1)), std::cos(step), 1e-4f) << frame;
        EXPECT_NEAR(Vec3Dot(vp_before.GetColumn(0), vp.GetColumn(0)), 1.0f, 1e-5f) << frame;
    }
}

} // namespace

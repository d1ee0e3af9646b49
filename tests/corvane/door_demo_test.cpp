// The hinged door for real: the whole engine on the demo level, whose
// corridor has a door (entity "door", game class "co_door") with a knob
// linked to its leaf. The door's script function "OpenDoor", naming the
// player, opens it away from the player; after a second of the game's frames
// the leaf stands turned by 85° about its hinge, away from the player, and
// the knob moved with it.
#include "support/demo/demo_engine.h"
#include "support/script/call_export.h"

#include "game/client/client_game.h"
#include "gameplay/door/custom_door.h"
#include "gameplay/door/door_geometry.h"
#include "scene/graph/scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kDoorDemoRadians = 3.14159265f / 180.0f;

TEST(DoorDemo, TheLevelsDoorOpensAwayFromThePlayerAndItsKnobFollowsTheLeaf)
{
    CDemoEngine engine(CORVANE_DEMO_DIR);
    ASSERT_NE(engine.Game(), nullptr) << "the engine did not start";
    engine.Game()->SetFixedTimeStep(1, kFrame);
    engine.RunFrames(1);
    CScene* scene = engine.Scene();
    ASSERT_NE(scene, nullptr);
    CSceneObject* leaf = scene->ObjectForName("door");
    CSceneObject* knob = scene->ObjectForName("door_knob");
    ASSERT_TRUE(leaf && knob);
    auto* door = dynamic_cast<CCustomDoor*>(leaf->GetBoundGameObject());
    ASSERT_NE(door, nullptr) << "the entity \"door\" makes a co_door";
    ASSERT_NE(scene->ObjectForName("player"), nullptr);
    EXPECT_EQ(knob->GetParent(), leaf);
    const Matrix44 closed = leaf->GetWorldTM();
    const Vec3 knob_local = knob->GetLocalTM().GetTranslation();
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSED);

    // The door opens away from the side of the closed leaf the player stands on.
    const t_door_frame frame = DoorFrameOf(closed);
    const Vec3 player = scene->ObjectForName("player")->GetWorldTM().GetTranslation();
    const float away = DoorYawToPoint(frame, player) < 0.0f ? 85.0f : -85.0f;
    EXPECT_EQ(CallExportByName(*door, "OpenDoor", {CScriptValue::String("player")}).value.i, 1);
    engine.RunFrames(60);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPEN);
    const Matrix44 expected = DoorLeafMatrix(frame.pivot, frame.yaw_closed + away * kDoorDemoRadians);
    const Matrix44& now = leaf->GetWorldTM();
    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR(now.m[i], expected.m[i], 1e-4f) << i;
    const Vec3 knob_at = knob->GetWorldTM().GetTranslation();
    const Vec3 knob_expected = expected.TransformPoint(knob_local);
    EXPECT_NEAR(knob_at.x, knob_expected.x, 1e-3f);
    EXPECT_NEAR(knob_at.y, knob_expected.y, 1e-3f);
    EXPECT_NEAR(knob_at.z, knob_expected.z, 1e-3f);
    engine.Game()->SetFixedTimeStep(0, kFrame);
}

}  // namespace

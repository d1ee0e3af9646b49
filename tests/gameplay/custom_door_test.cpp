// The hinged door on the NPC tests' world: opening away from the opener and
// closing back at the default speeds, the specified angle, the automatic
// close, who may close it, blocking by the opener and reopening, the lock,
// the script functions' refusals, the flag warnings, the leaf's linked
// children and the model let go at the door's stop.
#include "ai_scene_fixture.h"
#include "support/script/call_export.h"

#include "gameplay/door/custom_door.h"
#include "scene/object/helper_object.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <string>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;

constexpr float kDoorTestDegrees = 3.14159265f / 180.0f;

constexpr const char* kDoorScript = R"(variables G { int locked = 0; int automatic_close = 0; int opened = 0;
  int refused = 0; int closed = 0; string manim_default = "test_default.manim"; }
OnOpen() { global.opened = global.opened + 1; }
OnOpenLocked() { global.refused = global.refused + 1; }
OnClose() { global.closed = global.closed + 1; }
Opened() { return global.opened; }
Refused() { return global.refused; }
Closed() { return global.closed; }
)";

class DoorTest : public AISceneTest {
protected:
    // A door at the origin whose closed leaf lies along +x (its right is -z), started.
    CCustomDoor* Door(const std::string& name = "door")
    {
        auto* placed = Make<CSoldierModel>(name);
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        auto object = std::make_unique<CCustomDoor>(m_game.get(), placed);
        CCustomDoor* door = object.get();
        Adopt(placed, std::move(object), kDoorScript, Vec3());
        EXPECT_EQ(door->OnCreate(m_game.get()), 1);
        return door;
    }
    CGameObject* Someone(const std::string& name, const Vec3& at) { return MakeObject<CGameObject>(name, "", at); }
    // Updates in steps of 0.01 from the time until the door is in the state → the time it took.
    float UpdateUntil(CCustomDoor* door, float from, CCustomDoor::EState state)
    {
        float t = from;
        for (int i = 0; i < 1000 && door->GetState() != state; ++i) {
            t += 0.01f;
            door->OnUpdate(t, 0.01f);
        }
        EXPECT_EQ(door->GetState(), state);
        return t - from;
    }
    static float Degrees(CCustomDoor* door) { return (door->m_c_yaw - door->m_yaw_closed) / kDoorTestDegrees; }
    static int Count(CGameObject* object, const char* function) { return CallScript(object, function).value.i; }
};

TEST_F(DoorTest, AnOpenerOnTheNegativeSideOpensTheDoorTo85AndItClosesBackAtHalfTheSpeed)
{
    CCustomDoor* door = Door();
    CGameObject* opener = Someone("opener", Vec3(10.0f, 0.0f, 10.0f));  // left of the leaf
    EXPECT_NEAR(door->YawToPoint(opener), -45.0f * kDoorTestDegrees, 1e-5f);
    EXPECT_TRUE(door->OpenDoor(opener));
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPENING);
    EXPECT_EQ(Count(door, "Opened"), 1);
    EXPECT_NEAR(UpdateUntil(door, 1.0f, CCustomDoor::DS_OPEN), 0.48f, 0.006f);  // 85° at pi rad/s: 0.472 s
    EXPECT_NEAR(Degrees(door), 85.0f, 1e-3f);
    // The leaf's world matrix turned towards its right (-z).
    const Vec3 leaf = door->GetSceneObj()->GetWorldTM().GetAxisX();
    EXPECT_NEAR(leaf.x, std::cos(85.0f * kDoorTestDegrees), 1e-5f);
    EXPECT_NEAR(leaf.z, -std::sin(85.0f * kDoorTestDegrees), 1e-5f);
    EXPECT_TRUE(door->CanBeClosed(nullptr));
    EXPECT_NEAR(UpdateUntil(door, 2.0f, CCustomDoor::DS_CLOSED), 0.95f, 0.006f);  // at pi/2 rad/s: 0.944 s
    EXPECT_EQ(Degrees(door), 0.0f);
    EXPECT_TRUE(door->m_can_be_closed);  // stays set after closing
    EXPECT_EQ(Count(door, "Closed"), 0);
    // From the other side it opens the other way.
    opener->GetSceneObj()->SetPosition(Vec3(10.0f, 0.0f, -10.0f), 1);
    door->OpenDoor(opener);
    EXPECT_NEAR(door->m_target_yaw, -85.0f * kDoorTestDegrees, 1e-5f);
    // Opening: the opener is replaced, nothing else.
    door->OpenDoor(nullptr);
    EXPECT_EQ(door->GetOpener(), nullptr);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPENING);
    EXPECT_EQ(Count(door, "Opened"), 2);
}

TEST_F(DoorTest, ASpecifiedAngleStandsOnTheNextUpdateAndTheScriptFunctionsRefuseBadValues)
{
    CCustomDoor* door = Door();
    EXPECT_EQ(CallExportByName(*door, "OpenDoorToSpecifiedAngle", {CScriptValue::Int(30), CScriptValue::Float(0.0f)})
                  .value.i,
              1);
    EXPECT_EQ(Count(door, "Opened"), 1);
    door->OnUpdate(1.0f, 0.01f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPEN);
    EXPECT_NEAR(Degrees(door), 30.0f, 1e-3f);
    EXPECT_FALSE(door->m_opening_to_specified_angle_speed_flag);
    // From the open state, the other way, at a speed of its own.
    door->OpenDoorToSpecifiedAngle(-60.0f, 1.0f);
    EXPECT_NEAR(UpdateUntil(door, 2.0f, CCustomDoor::DS_OPEN), 1.58f, 0.006f);  // 90° at 1 rad/s
    EXPECT_NEAR(Degrees(door), -60.0f, 1e-3f);

    TakeLines();
    const std::string before = std::to_string(door->m_state) + " " + std::to_string(door->m_c_yaw);
    EXPECT_EQ(CallExportByName(*door, "OpenDoorToSpecifiedAngle", {CScriptValue::Float(181.0f), CScriptValue::Int(0)})
                  .value.i,
              0);
    EXPECT_NE(TakeLines().find("Error: door - 'Open door' - bad type of parameter - it must be float between -90 and "
                               "+90 degrees"),
              std::string::npos);
    EXPECT_EQ(CallExportByName(*door, "OpenDoorToSpecifiedAngle", {CScriptValue::String("30"), CScriptValue::Int(0)})
                  .value.i,
              0);
    EXPECT_NE(TakeLines().find("Error: Script function \"OpenDoorToSpecifiedAngle\" - bad param 0 type"),
              std::string::npos);
    EXPECT_EQ(CallExportByName(*door, "OpenDoor", {CScriptValue::Int(3)}).value.i, 0);
    EXPECT_NE(TakeLines().find("Error: Script function \"OpenDoor\" - bad param 0 type"), std::string::npos);
    EXPECT_EQ(CallExportByName(*door, "CanBeClosed", {CScriptValue::Float(1.0f)}).value.i, 0);
    EXPECT_NE(TakeLines().find("Error: Script function \"CanBeClosed\" - bad param 0 type"), std::string::npos);
    EXPECT_EQ(std::to_string(door->m_state) + " " + std::to_string(door->m_c_yaw), before);
    EXPECT_EQ(Count(door, "Opened"), 2);
}

TEST_F(DoorTest, AnAutomaticCloseWaitsUntilAllowedAndOnlyOpenDoorRaisesOnClose)
{
    CCustomDoor* door = Door();
    CGameObject* opener = Someone("opener", Vec3(10.0f, 0.0f, 10.0f));
    door->Global(CCustomDoor::DG_AUTOMATIC_CLOSE).SetInt(1);
    door->OpenDoor(opener);
    const float open_at = 1.0f + UpdateUntil(door, 1.0f, CCustomDoor::DS_OPEN);
    EXPECT_FLOAT_EQ(door->m_start_time, open_at);
    door->OnUpdate(open_at + 2.0f, 0.01f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPEN);
    door->OnUpdate(open_at + 2.01f, 0.01f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSING);
    door->OnUpdate(open_at + 3.0f, 0.5f);
    EXPECT_NEAR(Degrees(door), 85.0f, 1e-3f);  // not allowed to move yet
    // Another object may not close it; the opener may.
    EXPECT_TRUE(door->CanBeClosed(Someone("passer", Vec3())));
    EXPECT_FALSE(door->m_can_be_closed);
    EXPECT_TRUE(door->CanBeClosed(opener));
    door->OnUpdate(open_at + 3.5f, 0.1f);
    EXPECT_NEAR(Degrees(door), 85.0f - 9.0f, 1e-3f);
    EXPECT_EQ(Count(door, "Closed"), 0);

    // Without the automatic close an open door stays open until its opener comes from beyond the
    // leaf: then OnClose.
    door->Global(CCustomDoor::DG_AUTOMATIC_CLOSE).SetInt(0);
    door->OpenDoorToSpecifiedAngle(40.0f, 0.0f);
    door->OnUpdate(10.0f, 0.01f);
    door->OnUpdate(20.0f, 0.01f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPEN);
    door->OpenDoor(opener);  // at -45°: on the other side
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPEN);
    opener->GetSceneObj()->SetPosition(Vec3(10.0f, 0.0f, -10.0f), 1);  // at +45°: beyond the leaf at 40°
    door->OpenDoor(opener);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSING);
    EXPECT_TRUE(door->m_can_be_closed);
    EXPECT_EQ(Count(door, "Closed"), 1);
}

TEST_F(DoorTest, CanBeClosedByAnEmptyOrUnknownNameClosesFromAnyStateAndAnotherNameChangesNothing)
{
    CCustomDoor* door = Door();
    Someone("other", Vec3(10.0f, 0.0f, -10.0f));
    for (CCustomDoor::EState state : {CCustomDoor::DS_CLOSED, CCustomDoor::DS_OPENING, CCustomDoor::DS_OPEN,
                                      CCustomDoor::DS_BLOCKED}) {
        for (const char* name : {"", "nobody"}) {
            SCOPED_TRACE(std::to_string(state) + " " + name);
            door->m_state = state;
            door->m_can_be_closed = 0;
            EXPECT_EQ(CallExportByName(*door, "CanBeClosed", {CScriptValue::String(name)}).value.i, 1);
            EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSING);
            EXPECT_TRUE(door->m_can_be_closed);
        }
        door->m_state = state;
        door->m_can_be_closed = 0;
        EXPECT_EQ(CallExportByName(*door, "CanBeClosed", {CScriptValue::String("other")}).value.i, 1);
        EXPECT_EQ(door->GetState(), state);
        EXPECT_FALSE(door->m_can_be_closed);
    }
}

TEST_F(DoorTest, AClosingLeafBlocksOnItsOpenerAndOpensAgainWhenTheOpenerStepsToTheOpeningSide)
{
    CCustomDoor* door = Door();
    CGameObject* opener = Someone("opener", Vec3(10.0f, 0.0f, 10.0f));
    door->OpenDoor(opener);
    UpdateUntil(door, 0.0f, CCustomDoor::DS_OPEN);
    door->CanBeClosed(nullptr);
    door->OnUpdate(5.0f, 0.1f);  // closing: 85° - 9°
    // The opener steps behind the leaf's way (+40°) and asks again: the leaf would sweep it.
    opener->GetSceneObj()->SetPosition(Vec3(10.0f * std::cos(0.698f), 0.0f, -10.0f * std::sin(0.698f)), 1);
    door->OpenDoor(opener);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_BLOCKED);
    EXPECT_FLOAT_EQ(door->m_last_collider_pos[0], opener->GetWorldMatrix().GetTranslation().x);
    const float held = door->m_c_yaw;
    door->OnUpdate(5.1f, 0.1f);
    EXPECT_EQ(door->m_c_yaw, held);
    // A step of 0.9 towards the opening side is too small; 2 away from it changes nothing.
    const Vec3 at = opener->GetWorldMatrix().GetTranslation();
    opener->GetSceneObj()->SetPosition(Vec3(at.x, 0.0f, at.z - 0.9f), 1);
    door->OnUpdate(5.2f, 0.1f);
    opener->GetSceneObj()->SetPosition(Vec3(at.x, 0.0f, at.z + 2.0f), 1);
    door->OnUpdate(5.3f, 0.1f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_BLOCKED);
    // Asked again with the leaf clear (the opener back on the far side): closing again.
    opener->GetSceneObj()->SetPosition(Vec3(10.0f, 0.0f, 10.0f), 1);
    door->OpenDoor(opener);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSING);
    // Blocked again, the opener steps 2 towards the opening side (-z): the door opens to its target.
    opener->GetSceneObj()->SetPosition(at, 1);
    door->OpenDoor(opener);
    ASSERT_EQ(door->GetState(), CCustomDoor::DS_BLOCKED);
    opener->GetSceneObj()->SetPosition(Vec3(at.x, 0.0f, at.z - 2.0f), 1);
    door->OnUpdate(6.0f, 0.1f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPENING);
    UpdateUntil(door, 6.0f, CCustomDoor::DS_OPEN);
    EXPECT_NEAR(Degrees(door), 85.0f, 1e-3f);
    // The opener's CanBeClosed releases a blocked door; a blocked door whose opener is gone stays.
    door->CanBeClosed(nullptr);
    door->OnUpdate(7.0f, 0.1f);
    door->OpenDoor(opener);
    ASSERT_EQ(door->GetState(), CCustomDoor::DS_BLOCKED);
    EXPECT_TRUE(door->CanBeClosed(opener));
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSING);
    door->OpenDoor(opener);
    ASSERT_EQ(door->GetState(), CCustomDoor::DS_BLOCKED);
    DropObject(opener);
    door->OnUpdate(8.0f, 0.1f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_BLOCKED);
}

TEST_F(DoorTest, ALockedDoorRaisesOnOpenLockedAndRefuses)
{
    CCustomDoor* door = Door();
    door->Global(CCustomDoor::DG_LOCKED).SetInt(1);
    EXPECT_FALSE(door->OpenDoor(nullptr));
    EXPECT_FALSE(door->OpenDoorToSpecifiedAngle(30.0f, 0.0f));
    EXPECT_EQ(Count(door, "Refused"), 2);
    EXPECT_EQ(Count(door, "Opened"), 0);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSED);
    EXPECT_TRUE(door->CanBeClosed(nullptr));  // closing goes on as usual
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSING);
}

TEST_F(DoorTest, TheCheckWarnsAboutFlagsThatDoNotFitThePhysicsRecordAndRefusesAForeignObject)
{
    CCustomDoor* door = Door();
    CSceneObject* leaf = door->GetSceneObj();
    const uint32_t bare = leaf->GetSysFlags() & ~(CCustomDoor::kExcludeFromStaticVisibility | CCustomDoor::kAIDontBlockLOS);
    TakeLines();
    EXPECT_TRUE(door->Validate(m_scene.get()));  // no physics record: nothing to check
    EXPECT_EQ(TakeLines(), "");
    const struct {
        int kind;
        uint32_t flags;
        const char* warnings;
    } cases[] = {
        {2, CCustomDoor::kExcludeFromStaticVisibility, ""},
        {2, 0, "Warning: Usable door 'door' has not flag \"Exclude from static visibility\""},
        {2, CCustomDoor::kExcludeFromStaticVisibility | CCustomDoor::kAIDontBlockLOS,
         "Warning: Usable door 'door' has flag \"AI Don't block LOS\""},
        {3, 0, ""},
        {3, CCustomDoor::kExcludeFromStaticVisibility,
         "Warning: Unusable door 'door' has flag \"Exclude from static visibility\""},
        {0, CCustomDoor::kAIDontBlockLOS, "Warning: Unusable door 'door' has flag \"AI Don't block LOS\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warnings);
        SetField(leaf, "CGeometryNode", "physics", "kind", c.kind);
        leaf->SetSysFlags(bare | c.flags);
        EXPECT_TRUE(door->Validate(m_scene.get()));
        const std::string lines = TakeLines();
        if (*c.warnings)
            EXPECT_NE(lines.find(c.warnings), std::string::npos) << lines;
        else
            EXPECT_EQ(lines.find("Warning"), std::string::npos) << lines;
    }
    auto* marker = MakeObject<CCustomDoor>("marker", "");
    EXPECT_FALSE(marker->Validate(m_scene.get()));
    EXPECT_NE(TakeLines().find("!!! Fatal Error: 'marker' is not compatible with DOOR game class"), std::string::npos);
}

TEST_F(DoorTest, TheLeafsChildrenFollowItAndTheDoorsStopLetsTheModelGo)
{
    CCustomDoor* door = Door();
    auto* handle = Make<CHelperObject>("handle");
    handle->SetPosition(Vec3(8.0f, 1.0f, 0.0f), 1);
    ASSERT_EQ(door->GetSceneObj()->AddChild(handle, nullptr), 1);
    door->OpenDoorToSpecifiedAngle(90.0f, 0.0f);
    door->OnUpdate(1.0f, 0.01f);
    const Vec3 moved = handle->GetWorldTM().GetTranslation();
    EXPECT_NEAR(moved.x, 0.0f, 1e-4f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-4f);
    EXPECT_NEAR(moved.z, -8.0f, 1e-4f);

    EXPECT_EQ(m_server->Refs("test_default.manim"), 1);
    door->OnDestroy(m_game.get());
    EXPECT_EQ(m_server->Refs("test_default.manim"), 0);
}

}  // namespace
}  // namespace gameplay_test

// The NPC agent: tuning parameters, per-agent phase and colour, the shared
// damage-zone registry and grenade, activation and the saved record.
#include "custom_agent_fixture.h"
#include "test_custom_part.h"

#include "npc/ai/ai_fsm.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;


// C_PrepareDamageZones counts its calls in the script's own global, and Prepared returns the
// count. Each agent runs its own copy, so the count tells which agent was asked to prepare the
// zones.
const char* const kZoneScript = R"(variables G { int prepared = 0; }
C_PrepareDamageZones() { global.prepared = global.prepared + 1; }
Prepared() { return global.prepared; }
)";

class AgentGrenadeTest : public CustomAgentTest {
protected:
    void SetUp() override
    {
        CustomAgentTest::SetUp();
        // Loading a prefab makes an item that carries the prefab's name, so a test can tell from a
        // grenade which template it came from.
        m_prefabs.make = [this](const std::string& name) -> CSceneObject* {
            return Item(name, "", 7, 0, name, false);
        };
    }
};

// One agent declares two of the parameters in its script and the other declares nothing, so
// fire_precision reads 0.9 for the first and the default 0.5 for the second.
TEST_F(CustomAgentTest, TuningParametersFollowTheScriptsDeclarationsElseTheDefaults)
{
    CCustomAgent* tuned = Npc("tuned", R"(variables G { float fire_precision = 0.9; string group_id = "squad"; }
)");
    CCustomAgent* plain = Npc("plain");
    // Taken after both agents are created, so it covers the script with variables as well as the
    // agent without a script.
    EXPECT_EQ(TakeErrors().find("C_"), std::string::npos);  // no event function is declared: no error
    EXPECT_FLOAT_EQ(tuned->Tuning(CCustomAgent::T_FIRE_PRECISION).AsFloat(), 0.9f);
    EXPECT_STREQ(tuned->Tuning(CCustomAgent::T_GROUP_ID).AsString(), "squad");
    EXPECT_FLOAT_EQ(plain->Tuning(CCustomAgent::T_FIRE_PRECISION).AsFloat(), 0.5f);
    EXPECT_STREQ(plain->Tuning(CCustomAgent::T_GROUP_ID).AsString(), "");
    EXPECT_EQ(plain->Tuning(CCustomAgent::T_FIRST_WEAPON_IDX).AsInt(), -1);
    EXPECT_EQ(plain->Tuning(CCustomAgent::T_DAMAGE_REACTION).AsInt(), 1);
    EXPECT_FLOAT_EQ(plain->Tuning(CCustomAgent::T_DAMAGE_BULLET_TORSO).AsFloat(), 0.68f);
    // The parameter keeps the spelling of its name, with LOF in capitals.
    EXPECT_STREQ(plain->Tuning(CCustomAgent::T_SNIPER_DRAW_LOF).m_name.GetText(), "sniper_draw_LOF");
}

// The agents are not created: the phase, the colour and the animation set are there from
// construction.
TEST_F(CustomAgentTest, TheAimPhaseHashesTheNameAndTheDebugColourStaysBright)
{
    CCustomAgent* first = Npc("twin", "", false);
    CCustomAgent* second = Npc("twin", "", false);
    CCustomAgent* other = Npc("other", "", false);
    CCustomAgent* nameless = Npc("", "", false);
    EXPECT_EQ(first->m_aim_ctx.time_offset, second->m_aim_ctx.time_offset);
    EXPECT_NE(first->m_aim_ctx.time_offset, other->m_aim_ctx.time_offset);
    // Without a name the hash keeps its starting value 5381, and the division by 2^32 gives about
    // 0.00000125. This pins both the start value and the scale.
    EXPECT_FLOAT_EQ(nameless->m_aim_ctx.time_offset, float(5381.0 / 4294967296.0));
    for (CCustomAgent* agent : {first, second, other, nameless}) {
        const uint32_t colour = agent->GetDebugColour();
        EXPECT_EQ(colour >> 24, 0xFFu);
        // The shifts reach the three low bytes in turn, each of which must be at least 100, so no
        // agent gets a dark colour. The top byte is checked above to be 0xFF.
        for (int shift : {0, 8, 16})
            EXPECT_GE((colour >> shift) & 0xFF, 100u) << std::hex << colour;
        EXPECT_GE(agent->m_animation_set_idx, 0);
        EXPECT_LE(agent->m_animation_set_idx, 2);
    }
}

// The registry is static and shared. The first agent prepares it, later ones find it ready, and it
// goes when the last created agent is destroyed.
TEST_F(CustomAgentTest, TheLastAgentGoneDeletesTheZoneRegistryAndTheNextPreparesItAgain)
{
    CCustomAgent* first = Npc("first", kZoneScript);
    CCustomAgent* second = Npc("second", kZoneScript);
    EXPECT_EQ(CallScript(first, "Prepared").value.i, 1);
    // Zero although the second script declares the same function: the registry existed already, so
    // this agent was not asked.
    EXPECT_EQ(CallScript(second, "Prepared").value.i, 0);
    EXPECT_TRUE(first->RegisterBoneToDamageZone("Bip01 Head", 2));
    // Registered through the first agent and read through the second, which shows that the zones
    // are shared. A bone not registered gives zone 0.
    EXPECT_EQ(second->GetDamageZoneOfBone("Bip01 Head"), 2);
    EXPECT_EQ(second->GetDamageZoneOfBone("Bip01 Spine"), 0);

    Destroy(first);
    EXPECT_TRUE(CCustomAgent::HasDamageZoneRegistry());
    Destroy(second);
    EXPECT_FALSE(CCustomAgent::HasDamageZoneRegistry());
    // Destroy calls OnDestroy and does not delete the object, so the agent can still be asked.
    // Without a registry a lookup gives 0 and a registration is refused.
    EXPECT_EQ(second->GetDamageZoneOfBone("Bip01 Head"), 0);
    EXPECT_FALSE(second->RegisterBoneToDamageZone("Bip01 Head", 2));

    CCustomAgent* third = Npc("third", kZoneScript);
    EXPECT_EQ(CallScript(third, "Prepared").value.i, 1);
}

TEST_F(CustomAgentTest, ACreationThatFailsAfterTheSharedSetupLeavesNothingCounted)
{
    // The part made here refuses its own creation, which makes the agent's OnCreate fail after the
    // shared set-up has been done.
    SetCustomObjectFactory([](CGameObject*, CCustomObjectHooks*) {
        auto failing = std::make_unique<CTestCustomPart>();
        failing->creates = false;
        return failing;
    });
    // Npc is told not to create the agent, so that the test can call OnCreate itself and see its
    // 0. The agent is not listed in m_created either, so TearDown sends it no OnDestroy.
    CCustomAgent* failed = Npc("failed", "", false);
    EXPECT_EQ(failed->OnCreate(m_game.get()), 0);
    EXPECT_FALSE(CCustomAgent::HasDamageZoneRegistry());
    // Put back before the next agent, whose creation would otherwise fail in the same way.
    SetCustomObjectFactory(nullptr);

    CCustomAgent* next = Npc("next", kZoneScript);
    // A count left over from the failed agent would have kept the registry, and this script would
    // then show 0.
    EXPECT_EQ(CallScript(next, "Prepared").value.i, 1);
}

// "WEAPONS\GRENADE" differs from the shared prefab's name only in case and still counts as the
// same, so that agent uses the shared grenade. "Weapons\smoke" is another prefab and gets a
// template of its own.
TEST_F(AgentGrenadeTest, TheSharedGrenadeLivesWithTheAgentsAndAnExplosiveIdOfItsNameMakesNoTemplate)
{
    CCustomAgent* shouting = Npc("a", R"(variables G { string explosive_id = "WEAPONS\GRENADE"; }
)");
    CCustomAgent* smoky = Npc("b", R"(variables G { string explosive_id = "Weapons\smoke"; }
)");
    // Two loads for two agents: the shared grenade once, with the first agent, then the second
    // agent's own. A third entry would mean that one was loaded twice.
    EXPECT_EQ(m_prefabs.loaded, (std::vector<std::string>{"Weapons\\grenade", "Weapons\\smoke"}));
    ASSERT_NE(CCustomAgent::GetSharedGrenade(), nullptr);
    EXPECT_EQ(shouting->GetGrenadeTemplate(), nullptr);
    ASSERT_NE(smoky->GetGrenadeTemplate(), nullptr);

    const int32_t shared_key = shouting->AddGrenadeToInventory();
    const int32_t smoke_key = smoky->AddGrenadeToInventory();
    // A key of -1 means that nothing was added, so both keys are checked before their slots are
    // used.
    ASSERT_NE(shared_key, -1);
    ASSERT_NE(smoke_key, -1);
    EXPECT_STREQ(shouting->GetInventory()->FindSlot(shared_key)->Object()->GetPrefabName(), "Weapons\\grenade");
    EXPECT_STREQ(smoky->GetInventory()->FindSlot(smoke_key)->Object()->GetPrefabName(), "Weapons\\smoke");
    // The templates are made again with the agents: a save never holds them; a grenade handed out is
    // the agent's own and is saved with it.
    EXPECT_TRUE(CCustomAgent::GetSharedGrenade()->GetSysFlags() & SCENE_OBJECT_DONT_SAVE);
    EXPECT_TRUE(smoky->GetGrenadeTemplate()->GetSysFlags() & SCENE_OBJECT_DONT_SAVE);
    EXPECT_FALSE(shouting->GetInventory()->FindSlot(shared_key)->Object()->GetSysFlags() & SCENE_OBJECT_DONT_SAVE);

    // The agent with its own template goes first: the shared grenade must outlast it and vanish
    // with the last agent.
    Destroy(smoky);
    EXPECT_NE(CCustomAgent::GetSharedGrenade(), nullptr);
    Destroy(shouting);
    EXPECT_EQ(CCustomAgent::GetSharedGrenade(), nullptr);
}

// Goes from the initial inactive state to active and back, so that the second switch is seen to
// undo the first.
TEST_F(CustomAgentTest, ActivationSwitchesTheFlagSensesSceneObjectAndSteering)
{
    CCustomAgent* agent = Npc("guard", "variables G { int activated_flag = 0; }\n");
    CSceneObject* object = agent->GetSceneObj();
    EXPECT_TRUE(object->GetSysFlags() & SCENE_OBJECT_HIDDEN);  // inactive from the start
    EXPECT_TRUE(object->GetSysFlags() & SCENE_OBJECT_AI_DONTBLOCK_LINEOFSIGHT);

    agent->Activate(true);
    EXPECT_TRUE(agent->GetCustomObject()->IsActivated());
    EXPECT_FALSE(object->GetSysFlags() & SCENE_OBJECT_HIDDEN);
    EXPECT_EQ(agent->GetCustomObject()->GetSensationMask(), CCustomObjectIface::kSenseAll);

    agent->Activate(false);
    EXPECT_FALSE(agent->GetCustomObject()->IsActivated());
    EXPECT_TRUE(object->GetSysFlags() & SCENE_OBJECT_HIDDEN);
    // An inactive agent has no sense left in its mask, where activation had set them all.
    EXPECT_EQ(agent->GetCustomObject()->GetSensationMask(), 0u);
}

// Fills one agent with values unlike a new agent's, writes it, reads the record into another and
// compares. The order matters: read first, then PostRead, then the comparison.
TEST_F(CustomAgentTest, ASavedAgentComesBackWithItsMembersContextsOpponentLocationAndMachine)
{
    CCustomAgent* agent = Npc("saved");
    CCustomAgent* enemy = Npc("enemy");
    agent->m_behaviour_mode = 4;
    // Above the largest signed 32-bit value, so it comes back intact only if the text form keeps
    // the number unsigned.
    agent->m_ai_sector_tkn = 0xDEADBEEF;
    agent->m_lock_position_waypoints[1] = 17;
    agent->m_cmd_sequence_id = "patrol_a";
    // The enemy is referred to from three places: as leader, as threat and as opponent. The reader
    // finds it by name in the same scene, so the loaded agent must point to this very object.
    agent->m_leader.Set(enemy);
    agent->m_registered_threat.threat_obj.Set(enemy);
    agent->m_registered_threat.threat_priority = 0.75f;
    agent->m_aim_ctx.status = 2;
    agent->m_aim_ctx.type = 3;
    agent->m_aim_ctx.w_coords[2] = -4.5f;
    agent->m_stance_ctx.stance = 7;
    agent->m_velocity_ctx.custom_velocity = 33.0f;
    agent->m_lookat_ctx.weights[1] = 0.25f;
    agent->m_facing_ctx.target_is_position = 1;
    ASSERT_TRUE(agent->m_opponent.SetObject(enemy));
    agent->m_holded_location.w_idx = 12;
    agent->m_holded_location.palpost_waypoints_pos[2][1] = 6.5f;
    agent->m_holded_location.correct_flags = 0x60;
    CCA_AI_FSM* fsm = agent->GetFSM();
    fsm->m_active_metatask_code = 3;  // the alert restarts leaving the behaviour mode as it is
    fsm->m_next_metatask_code = 5;
    fsm->m_last_update_time = 8.25f;
    fsm->GetTask(3)->m_task_interrupted = 1;
    fsm->GetTask(3)->m_last_decision_time = 2.5f;

    CCustomAgent* loaded = Npc("loaded");
    ASSERT_TRUE(SaveInto(agent, loaded)) << TakeErrors();
    ASSERT_EQ(loaded->PostRead(), 1) << TakeErrors();
    EXPECT_EQ(loaded->m_behaviour_mode, 4);
    EXPECT_EQ(loaded->m_ai_sector_tkn, 0xDEADBEEFu);
    EXPECT_EQ(loaded->m_lock_position_waypoints[1], 17);
    EXPECT_STREQ(loaded->m_cmd_sequence_id.GetText(), "patrol_a");
    EXPECT_EQ(loaded->m_leader.Get(), enemy);
    EXPECT_EQ(loaded->m_registered_threat.threat_obj.Get(), enemy);
    EXPECT_FLOAT_EQ(loaded->m_registered_threat.threat_priority, 0.75f);
    EXPECT_EQ(loaded->m_aim_ctx.status, 1);  // aiming starts again
    EXPECT_EQ(loaded->m_aim_ctx.type, 3);
    EXPECT_FLOAT_EQ(loaded->m_aim_ctx.w_coords[2], -4.5f);
    // A new agent's offset is hashed from its name, and the two names differ, so the equal value
    // must come from the record.
    EXPECT_EQ(loaded->m_aim_ctx.time_offset, agent->m_aim_ctx.time_offset);
    EXPECT_EQ(loaded->m_stance_ctx.stance, 7);
    EXPECT_FLOAT_EQ(loaded->m_velocity_ctx.custom_velocity, 33.0f);
    EXPECT_FLOAT_EQ(loaded->m_lookat_ctx.weights[1], 0.25f);
    EXPECT_EQ(loaded->m_facing_ctx.target_is_position, 1);
    EXPECT_EQ(loaded->m_opponent.GetNPC(), enemy);
    EXPECT_EQ(loaded->m_holded_location.w_idx, 12);
    EXPECT_FLOAT_EQ(loaded->m_holded_location.palpost_waypoints_pos[2][1], 6.5f);
    EXPECT_EQ(loaded->m_holded_location.correct_flags, 0x60u);
    CCA_AI_FSM* machine = loaded->GetFSM();
    EXPECT_EQ(machine->m_active_metatask_code, 3);
    EXPECT_EQ(machine->m_next_metatask_code, 5);
    EXPECT_FLOAT_EQ(machine->m_last_update_time, 8.25f);
    EXPECT_EQ(machine->GetTask(3)->m_task_interrupted, 1);
    EXPECT_FLOAT_EQ(machine->GetTask(3)->m_last_decision_time, 2.5f);
}

// Status 2 goes back to 1 only with a type other than 0: {2, 1} becomes 1 while {2, 0} stays 2.
// Status 1 and status 3 stay as they are even with type 4.
TEST_F(CustomAgentTest, PostReadRestartsOnlyARealAim)
{
    struct {
        int32_t status, type, expected;
    } const kCases[] = {{2, 1, 1}, {2, 0, 2}, {1, 4, 1}, {3, 4, 3}};
    for (const auto& c : kCases) {
        CCustomAgent* agent = Npc("aimer");
        agent->m_aim_ctx.status = c.status;
        agent->m_aim_ctx.type = c.type;
        ASSERT_EQ(agent->PostRead(), 1);
        EXPECT_EQ(agent->m_aim_ctx.status, c.expected) << c.status << " " << c.type;
    }
}

TEST_F(CustomAgentTest, AnglesAndDirectionsConvertBothWaysAndARayWithoutHitEndsFarAway)
{
    // The yaws lie between -pi and pi and the pitches between 0 and pi, where one direction
    // belongs to one pair of angles, so the way back can be compared directly.
    struct {
        float yaw, pitch;
    } const kAngles[] = {{0.0f, 1.5707964f}, {2.0f, 0.5f}, {-1.0f, 2.5f}, {3.0f, 1.0f}};
    for (const auto& a : kAngles) {
        Vec3 dir;
        CCustomAgent::AnglesToDir(a.yaw, a.pitch, &dir);
        EXPECT_NEAR(Vec3Length(dir), 1.0f, 1e-5f);
        float yaw = 0.0f, pitch = 0.0f;
        // The direction is made seven times longer on purpose: the angles must not depend on its
        // length.
        CCustomAgent::DirToAngles(Vec3Scale(dir, 7.0f), &yaw, &pitch);
        EXPECT_NEAR(yaw, a.yaw, 1e-4f);
        EXPECT_NEAR(pitch, a.pitch, 1e-4f);
    }
    CCustomAgent* agent = Npc("tracer");
    Vec3 end;
    EXPECT_FALSE(agent->TraceRay(Vec3(1.0f, 2.0f, 3.0f), Vec3(0.0f, 0.0f, -0.5f), &end));
    // The direction has length 0.5 but the end lies a full 9999 away, at z = -9996. Without
    // normalising it would be 3 - 4999.5 = -4996.5.
    EXPECT_NEAR(end.z, 3.0f - 9999.0f, 1e-2f);
    EXPECT_FALSE(agent->IsFriendOf(Npc("other")));  // no rules game, no relationship
}

// An agent whose facing matrix the test sets (the test world has no physics agent to turn).
class CTurnedAgent : public CCustomAgent {
public:
    using CCustomAgent::CCustomAgent;
    void GetTM(Matrix44* out) override { *out = facing; }
    Matrix44 facing;
};

TEST_F(CustomAgentTest, ALocalPointTurnsWithTheAgentsHeadingAboutTheVerticalAndMovesToItsPlace)
{
    // Built by hand because Npc puts its agents at the origin, where a missing translation would
    // not show.
    auto* placed = Make<CSoldierModel>("placer");
    ASSERT_EQ(placed->Build(m_skeleton), 1);
    auto made = std::make_unique<CTurnedAgent>(m_game.get(), placed);
    CTurnedAgent* agent = made.get();
    const Vec3 place(10.0f, 1.0f, -4.0f);
    Adopt(placed, std::move(made), "", place);
    // Facing +x: ahead (local z) is +x, local x turns to -z, up stays up.
    agent->facing = MatrixRotationY(-1.5707964f);
    Vec3 forward;
    agent->GetForwardDir(&forward);
    // Guards the sign of the angle above: if the matrix did not face +x, the expected coordinates
    // below would be wrong.
    ASSERT_NEAR(forward.x, 1.0f, 1e-5f) << "the rotation does not face +x";
    Vec3 world;
    // With place (10, 1, -4), the point (2, 18, 5) lands at (15, 19, -6): 5 ahead along +x, 18 up,
    // and 2 sideways along -z.
    agent->LocalToWorld(Vec3(2.0f, 18.0f, 5.0f), &world);
    EXPECT_NEAR(world.x, place.x + 5.0f, 1e-4f);
    EXPECT_NEAR(world.y, place.y + 18.0f, 1e-4f);
    EXPECT_NEAR(world.z, place.z - 2.0f, 1e-4f);
    // Any heading: the facing matrix's own turn of the point.
    for (float angle : {0.0f, 0.7f, -2.5f, 3.1f}) {
        agent->facing = MatrixRotationY(angle);
        const Vec3 local(-3.0f, 1.0f, 7.0f);
        // The expected point comes from the matrix itself, so the test holds for headings whose
        // result is not plain to see.
        const Vec3 expected = Vec3Add(place, Mat34RotateVector(agent->facing, local));
        agent->LocalToWorld(local, &world);
        EXPECT_NEAR(world.x, expected.x, 1e-3f) << angle;
        EXPECT_NEAR(world.y, expected.y, 1e-3f) << angle;
        EXPECT_NEAR(world.z, expected.z, 1e-3f) << angle;
    }
}

}  // namespace
}  // namespace npc_test

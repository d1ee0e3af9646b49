// The NPC's script functions as a level script calls them: parameter checks,
// the fight model, the impact on a bone, the spectator's hearing, the damage
// multiplicator and the entity's handler entries for unhandled events.
#include "agent_world_fixture.h"

#include "core/entity/entity.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <string>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;

// The tests call agent functions through small wrapper functions in one level script,
// kLevelScript, and CallScript hands back what the wrapper returned. Many agent functions answer
// TRUE even when they did nothing, so the effect is checked elsewhere: in a script global such as
// taken or agent_type, in a tuning value, or in a getter of the agent. Tests that compare or print
// error text first drain the messages left by creating the agent.
class AgentScriptTest : public AgentWorldTest {
protected:
    void SetUp() override
    {
        AgentWorldTest::SetUp();
        // The "Hit" event starts without real targets, and the last test adds its own at run time.
        // A failed assertion here makes gtest skip the test body.
        ASSERT_EQ(DefineEntities("soldier_plain { events { { event_id \"Hit\" \"\" } } }\n"), 1) << TakeErrors();
    }
};

// Every function once, each result kept in a global of its kind.
const char* const kLevelScript = R"(variables G {
  int agent_type = 0; float spectator_hear_radius = 200.0; int use_personal_damage_multiplicator = 0;
  float personal_damage_multiplicator = 1.0; int all = 0; int taken = 0;
}
Take(int n) { global.taken = param.n; }
Taken() { return global.taken; }
Count(bool b) { if (param.b) { global.all = global.all + 1; } }
CallAll() {
  Count(PushTask("idle"));
  Count(EndTask("lookat"));
  Count(ResetTasks());
  Count(DumpAI());
  Count(RegisterBoneToDamageZone("head", 2));
  Count(ProcessUnhandledEvent("Hit", "sfunc", "Take", 7));
  Count(TestStdEventHandlerBlocked("Hit") == FALSE);
  Count(Activate(TRUE));
  Count(PrepareAISector(""));
  Count(ApplyImpact("nobone", 1.0, 0.0, 0.0, 5.0));
  Count(IsFriend(THIS()) == FALSE);
  Count(GetFightTarget(THIS()) == GetFightTarget(THIS()));
  Count(IsFightTarget(THIS()) == FALSE);
  Count(HasOpponent() == FALSE);
  Count(SelectNewFightTarget() == FALSE);
  Count(CanSeeFightTarget(THIS()));
  Count(SetBehaviourMode(3));
  Count(GetBehaviourMode() == 3);
  Count(GetMetaTaskCode() == 0);
  Count(ChangeFightModel("Mobster"));
  Count(EnablePersonalDamageMultiplicator(TRUE, 2.5));
  Count(ClearCmdSequencerScheduled());
  Count(IsCmdSequencerScheduled() == FALSE);
  Count(IsFollowEnabled() == FALSE);
  Count(RegisterThreat(THIS()));
  Count(ChangeSniperSector());
  Count(ChangeSniperDummies());
  Count(SpectatorCanListenMe() == FALSE);
  return global.all;
}
PushBad() { return PushTask(5); }
Model(string m) { ChangeFightModel(param.m); return global.agent_type; }
Multiplier() { return EnablePersonalDamageMultiplicator(TRUE); }
Bone() { return RegisterBoneToDamageZone("hand", 4); }
Impact(float x) { return ApplyImpact("Bip01 R Hand", param.x, 0.0, 0.0, 3.0); }
Unhandled() { return ProcessUnhandledEvent("Hit", "sfunc"); }
Listens() { return SpectatorCanListenMe(1, "any"); }
Blocked() { return TestStdEventHandlerBlocked("Hit"); }
Handle(string event) { return ProcessUnhandledEvent(param.event, "sfunc", "Take", 9); }
)";

// CallAll adds one for each of its 28 checks, so a function added there must raise the expected
// total too. Order matters inside it: the mode is set to 3 before it is read back, and the
// sequencer is cleared before it is asked.
TEST_F(AgentScriptTest, ALevelScriptReachesEveryFunctionWithItsDeclaredResult)
{
    CCustomAgent* agent = Npc("npc", kLevelScript, true, "soldier_plain");
    m_rules.scene.characters.push_back(agent);
    TakeErrors();
    EXPECT_EQ(CallScript(agent, "CallAll").value.i, 28) << TakeErrors();
    // ProcessUnhandledEvent passes its fourth argument on to Take, which stores it. The global
    // starts at 0, so 7 can only come from that call.
    EXPECT_EQ(CallScript(agent, "Taken").value.i, 7) << "the path was called";
    // The script declares agent_type as 0, and ChangeFightModel("Mobster") makes it 3.
    EXPECT_EQ(agent->Tuning(CCustomAgent::T_AGENT_TYPE).AsInt(), 3);
    EXPECT_EQ(agent->GetDamageZoneOfBone("head"), 2);
    EXPECT_EQ(agent->m_registered_threat.threat_obj.Get(), agent);
}

// A missing argument is reported just like one of the wrong type. Indices count from 0: PushBad
// gives a number as param 0, Multiplier leaves out param 1 and Unhandled leaves out param 2.
TEST_F(AgentScriptTest, BadParametersAreReportedWithTheirIndexAndGiveTheDefault)
{
    CCustomAgent* agent = Npc("npc", kLevelScript);
    // The error text is compared whole below, so messages from creating the agent must be gone
    // first.
    TakeErrors();
    struct {
        const char* function;
        const char* error;
    } const kCases[] = {
        {"PushBad", "Error: Script function \"PushTask\" - bad param 0 type\n"},
        {"Multiplier", "Error: Script function \"EnablePersonalDamageMultiplicator\" - bad param 1 type\n"},
        {"Unhandled", "Error: Script function \"ProcessUnhandledEvent\" - bad param 2 type\n"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(CallScript(agent, c.function).value.i, 0) << c.function;
        // Taking the errors also empties them, so each case sees its own single line.
        EXPECT_EQ(TakeAgentErrors(), c.error) << c.function;
    }
}

// The registry is shared by the class rather than held per agent, so the uncreated agent must be
// tested before a created one exists.
TEST_F(AgentScriptTest, BonesNeedTheRegistryOfACreatedAgent)
{
    CCustomAgent* lone = Npc("lone", kLevelScript, false);
    // A registry left behind by an earlier test would make the next checks meaningless, hence the
    // hard stop.
    ASSERT_FALSE(CCustomAgent::HasDamageZoneRegistry());
    EXPECT_EQ(CallScript(lone, "Bone").value.i, 0) << "no registry, nothing written";
    // The refused call must not create the registry as a side effect.
    EXPECT_FALSE(CCustomAgent::HasDamageZoneRegistry());
    CCustomAgent* agent = Npc("npc", kLevelScript);
    EXPECT_EQ(CallScript(agent, "Bone").value.i, 1);
    EXPECT_EQ(agent->GetDamageZoneOfBone("hand"), 4);
}

// The Model wrapper drops the function's own result and returns agent_type, so the numbers show
// the model in force.
TEST_F(AgentScriptTest, TheFightModelIgnoresCaseAndUnknownModelsChangeNothing)
{
    CCustomAgent* agent = Npc("npc", kLevelScript);
    EXPECT_EQ(CallScript(agent, "Model", {CScriptValue::String("SCOUT")}).value.i, 2);
    // Coming after "SCOUT", a kept 2 shows that an unknown name neither changes the type nor
    // resets it to 0.
    EXPECT_EQ(CallScript(agent, "Model", {CScriptValue::String("sniper")}).value.i, 2);
    // The result is true for an unknown model as well, so a caller cannot detect the refusal from
    // it.
    EXPECT_TRUE(agent->ChangeFightModel("sniper"));
    EXPECT_EQ(CallScript(agent, "Model", {CScriptValue::String("rear")}).value.i, 1);
}

// ApplyImpact answers true in all the cases here, so only the printed message and the impact
// counter tell them apart.
TEST_F(AgentScriptTest, AnImpactNeedsAKnownBoneAndADirection)
{
    CCustomAgent* agent = Npc("npc", kLevelScript);
    TakeErrors();
    EXPECT_TRUE(agent->ApplyImpact("nobone", Vec3(1, 0, 0), 3.0f));
    EXPECT_TRUE(Printed("Agent 'npc' - unknown bone 'nobone'"));
    Matrix44 bone;
    // Without this bone the counter would stay put for the wrong reason, and the zero-direction
    // check would prove nothing.
    ASSERT_TRUE(agent->GetBoneWorldMatrix("Bip01 R Hand", &bone));
    const int32_t before = agent->GetAppliedImpactCount();
    EXPECT_EQ(CallScript(agent, "Impact", {CScriptValue::Float(0.0f)}).value.i, 1);
    EXPECT_EQ(agent->GetAppliedImpactCount(), before) << "a zero direction applies nothing";
    // The wrapper sets only the x part of the direction. 2.0 is not a unit vector, yet it counts
    // as one impact.
    EXPECT_EQ(CallScript(agent, "Impact", {CScriptValue::Float(2.0f)}).value.i, 1);
    EXPECT_EQ(agent->GetAppliedImpactCount(), before + 1);
}

// The player stands at z = 150: inside the script's radius of 200, outside once the tuning is
// lowered to 100. The wrapper passes two arguments where CallAll passes none, and both forms are
// accepted.
TEST_F(AgentScriptTest, TheSpectatorHearsWithinTheRadius)
{
    CCustomAgent* agent = Npc("npc", kLevelScript);
    EXPECT_EQ(CallScript(agent, "Listens").value.i, 0) << "no player";
    CTestPlayer* player = Character<CTestPlayer>("player", false, Vec3(0, 0, 150));
    m_rules.scene.player = player;
    EXPECT_EQ(CallScript(agent, "Listens").value.i, 1);
    agent->Tuning(CCustomAgent::T_SPECTATOR_HEAR_RADIUS).SetFloat(100.0f);
    EXPECT_EQ(CallScript(agent, "Listens").value.i, 0);
}

// Handle returns 1 whether or not the path was called, so the value in taken decides each case.
TEST_F(AgentScriptTest, EntityEntriesForTheAgentBlockOrCallTheirPath)
{
    CCustomAgent* plain = Npc("plain", kLevelScript);
    EXPECT_EQ(CallScript(plain, "Handle", {CScriptValue::String("Hit")}).value.i, 1) << "no entity";
    EXPECT_EQ(CallScript(plain, "Taken").value.i, 0) << "nothing called";

    CCustomAgent* agent = Npc("npc", kLevelScript, true, "soldier_plain");
    CEntity* entity = agent->GetSceneObj()->GetEntity();
    ASSERT_NE(entity, nullptr);
    TakeErrors();
    CEntity::t_output_target* other = entity->AddTarget("Hit", "someone", "Take");
    // With the same flag as the agent's own entry further down, this one differs by the object's
    // name alone.
    other->m_flags = CEntity::TARGET_GAME_OBJECT;
    EXPECT_EQ(CallScript(agent, "Blocked").value.i, 0) << "an entry for another object";
    EXPECT_EQ(CallScript(agent, "Handle", {CScriptValue::String("Hit")}).value.i, 1);
    EXPECT_EQ(CallScript(agent, "Taken").value.i, 9) << "the path was called";
    // Put back to 0, so that the final check can tell a blocked call from the 9 stored just now.
    CallScript(agent, "Take", {CScriptValue::Int(0)});

    CEntity::t_output_target* own = entity->AddTarget("Hit", "npc", "Take");
    // The brackets never close, so the condition cannot be evaluated. It is set before the flag,
    // which is still missing for the next check.
    own->m_condition = "((";
    EXPECT_EQ(CallScript(agent, "Blocked").value.i, 0) << "not blocking";
    // The name alone did not block; the entry counts for the agent only once it is flagged as a
    // game object.
    own->m_flags = CEntity::TARGET_GAME_OBJECT;
    EXPECT_EQ(CallScript(agent, "Blocked").value.i, 1) << "an unevaluable condition counts as none";
    EXPECT_TRUE(Printed("Error 'ProcessUnhandledEvent' - unable to evaluate output condition \"((\""));
    EXPECT_EQ(CallScript(agent, "Handle", {CScriptValue::String("Hit")}).value.i, 1);
    EXPECT_EQ(CallScript(agent, "Taken").value.i, 0) << "blocked";
}

}  // namespace
}  // namespace npc_test

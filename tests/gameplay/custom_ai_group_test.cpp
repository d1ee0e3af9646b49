// The enemy group on the AI scene's fixture: member validation, telling NPCs
// their group, the all-dead event and the command fan-out to the members.
#include "ai_scene_fixture.h"

#include "gameplay/placed/custom_ai_group.h"
#include "scene/object/group_obj.h"

#include <string>

namespace gameplay_test {
namespace {

using gameobjects_test::CallScript;
// The trooper entity ties the property "Group id" to the script variable group_name, which
// MemberScript declares. The squad entity declares the event "Alarm", which the group's script
// forwards.
const char* const kGroupEntities = R"(
trooper { properties { { property_id "Group id" "" property_type "STRING" "" property_ntuple "global.group_name" "" } } }
squad { events { { event_id "Alarm" "" } } }
)";

// An NPC of the side, its "Group id", its activation, counting the commands it receives.
std::string MemberScript(int side, const char* group_name, int active = 1)
{
    // Hit keeps the number of calls and the last amount in globals, so a test can read back
    // through Hits and Last what reached the member.
    return "variables G { int game_side = " + std::to_string(side) + "; string group_name = \"" + group_name +
           "\"; string group_id = \"\"; int activated_flag = " + std::to_string(active) +
           "; int hits = 0; int last = 0; }\n"
           "Hit(int amount) { global.hits = global.hits + 1; global.last = param.amount; }\n"
           "Hits() { return global.hits; }\nLast() { return global.last; }\n"
           "";
}

// AddNumber and ForwardBad pass a number where a text is expected, to reach the parameter checks.
// Forward sends a fixed 5, which a member's Hit keeps as its last amount.
const char* const kGroupScript = R"(variables G { int raised = 0; }
C_OnAllMembersDead() { global.raised = global.raised + 1; }
Raised() { return global.raised; }
Add(string name) { return AddObject(param.name); }
AddNumber() { return AddObject(3); }
Forward(string f) { return ProcessUnhandledEvent("Alarm", "sfunc", param.f, 5); }
ForwardBad() { return ProcessUnhandledEvent("Alarm", 1, "Hit"); }
)";

class AIGroupTest : public AISceneTest {
protected:
    void SetUp() override
    {
        AISceneTest::SetUp();
        // The entities have to be defined before Member and Group assign them by name.
        ASSERT_EQ(DefineEntities(kGroupEntities), 1) << TakeErrors();
    }
    // A group named "squad" with its entity, holding the members; attached when asked.
    CCustomAIGroup* Group(const std::vector<CSceneObject*>& members, bool attach = true)
    {
        auto* group = MakeObject<CCustomAIGroup, CGroupObj>("squad", kGroupScript);
        auto* helper = static_cast<CGroupObj*>(group->GetSceneObj());
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this helper has to
        // return the group.
        EXPECT_EQ(helper->SetEntity("squad"), 1);
        helper->BindGameObject(group);
        // Members go in before OnCreate, which is where the group tells the NPCs it holds that
        // they belong to it.
        for (CSceneObject* member : members)
            helper->AddMember(member);
        if (attach) {
            EXPECT_EQ(group->OnCreate(m_game.get()), 1);
        }
        return group;
    }
    static const char* GroupIdOf(CCustomAgent* agent) { return agent->Tuning(CCustomAgent::T_GROUP_ID).AsString(); }
    CCustomAgent* Member(const std::string& name, int side, const char* group_name, int active = 1)
    {
        return Npc(name, MemberScript(side, group_name, active), true, "trooper");
    }
};

TEST_F(AIGroupTest, ValidationReportsEveryBadMemberAndGoesOn)
{
    // Kind 1 from side 1 towards side 2 is what gets c_rival reported as an opponent. Kind 2
    // towards side 3 brings no such report for d_stray and e_plain.
    m_ai->SetRelationship(1, 2, 1, 0.0f, 0.0f, 0, 0.0f);
    m_ai->SetRelationship(1, 3, 2, 0.0f, 0.0f, 0, 0.0f);
    CCustomAgent* lead = Member("a_lead", 1, "squad");
    CGameObject* crate = MakeObject("b_crate", "");
    CCustomAgent* rival = Member("c_rival", 2, "squad");
    // Differs from the group's name only in its capital S, so it is reported: the names are
    // compared with their case.
    CCustomAgent* stray = Member("d_stray", 3, "Squad");
    // Made without the trooper entity and with an empty group name; validation has no complaint
    // about it.
    CCustomAgent* plain = Npc("e_plain", MemberScript(3, ""));
    CCustomAIGroup* group = Group({lead->GetSceneObj(), crate->GetSceneObj(), rival->GetSceneObj(),
                                   stray->GetSceneObj(), plain->GetSceneObj()});
    // The comparison below is exact, so errors from building the group must be gone first.
    TakeErrors();
    EXPECT_FALSE(group->Validate(m_game.get()));
    EXPECT_EQ(TakeErrors(),
              "Error: Enemy Group 'squad' contains object 'b_crate' which is not agent\n"
              "Error: Enemy Group 'squad' contains agent 'c_rival' which is in OPPONENT relationship with another "
              "member(s) of group\n"
              "Error: Agent 'd_stray' has no reference to group 'squad' - but he is in this group ...\n");
    // Attach told every NPC its group.
    for (CCustomAgent* agent : {lead, rival, stray, plain}) {
        // This holds for d_stray too, although its own group name does not match.
        EXPECT_STREQ(GroupIdOf(agent), "squad");
        EXPECT_EQ(agent->GetEnemyGroup(), group->GetSceneObj());
    }
    // The crate counts as a member even though validation rejects it.
    EXPECT_EQ(group->GetMemberCount(), 5);
    EXPECT_STREQ(group->GetMemberName(2), "c_rival");
    EXPECT_EQ(QueryCoreIface<CCustomAIGroupIface>(static_cast<CGameObject*>(group)),
              static_cast<CCustomAIGroupIface*>(group));
}

TEST_F(AIGroupTest, AddObjectJoinsAnObjectOfTheSceneAndTellsAnNpcItsGroup)
{
    CCustomAIGroup* group = Group({});
    EXPECT_TRUE(group->Validate(m_game.get()));
    // Created after the group was attached, so only AddObject can have told it its group.
    CCustomAgent* late = Member("late", 1, "squad");
    EXPECT_EQ(CallScript(group, "Add", {CScriptValue::String("late")}).value.i, 1);
    EXPECT_STREQ(GroupIdOf(late), "squad");
    EXPECT_EQ(late->GetEnemyGroup(), group->GetSceneObj());
    EXPECT_EQ(CallScript(group, "Add", {CScriptValue::String("")}).value.i, 0);
    EXPECT_EQ(CallScript(group, "Add", {CScriptValue::String("nobody")}).value.i, 0);
    TakeErrors();
    // A parameter of the wrong type gives 0 and an error as well, while an empty or unknown name
    // above gives just 0. Parameters are numbered from 0 in the message.
    EXPECT_EQ(CallScript(group, "AddNumber").value.i, 0);
    EXPECT_NE(TakeErrors().find("Error: Script function \"AddObject\" - bad param 0 type"), std::string::npos);
    // Only late was added; the three failed calls left the group as it was.
    EXPECT_EQ(group->GetMemberCount(), 1);
}

TEST_F(AIGroupTest, AllMembersDeadIsRaisedOnlyWhenEveryLiveMemberWithAPartIsDead)
{
    auto raised = [&](CCustomAIGroup* group) {
        // Runs one check and returns the script's running total, not whether this check raised the
        // event.
        EXPECT_TRUE(group->CheckNumOfDeathMembers());
        return CallScript(group, "Raised").value.i;
    };
    CCustomAgent* first = Member("first", 1, "squad");
    CCustomAgent* second = Member("second", 1, "squad");
    CGameObject* post = MakeObject("post", "");
    CCustomAIGroup* empty = Group({});
    // A group with no members does not count as all dead.
    EXPECT_EQ(raised(empty), 0);
    DropObject(empty);

    first->GetCustomObject()->SetHealth(0.0f);
    CCustomAIGroup* with_post = Group({first->GetSceneObj(), post->GetSceneObj()});
    EXPECT_EQ(raised(with_post), 0);  // the member without a part counts as alive
    DropObject(with_post);

    CCustomAIGroup* group = Group({first->GetSceneObj(), second->GetSceneObj()});
    // One of the two is still alive, so nothing is raised yet.
    EXPECT_EQ(raised(group), 0);
    second->GetCustomObject()->SetHealth(0.0f);
    EXPECT_EQ(raised(group), 1);
    // The event is not limited to once: each check of a group that is all dead raises it again,
    // taking the total from 1 to 2.
    EXPECT_EQ(raised(group), 2);
}

TEST_F(AIGroupTest, ACommandReachesActiveMembersAndDoActivateReachesEveryMember)
{
    CCustomAgent* awake = Member("awake", 1, "squad");
    CCustomAgent* asleep = Member("asleep", 1, "squad", 0);
    CCustomAIGroup* group = Group({awake->GetSceneObj(), asleep->GetSceneObj()});
    EXPECT_EQ(CallScript(group, "Forward", {CScriptValue::String("Hit")}).value.i, 1);
    EXPECT_EQ(CallScript(awake, "Hits").value.i, 1);
    EXPECT_EQ(CallScript(awake, "Last").value.i, 5);
    EXPECT_EQ(CallScript(asleep, "Hits").value.i, 0);
    // One line only: the inactive member is skipped without being printed.
    EXPECT_EQ(m_rules->m_printed,
              std::vector<std::string>{"bba03f 0.000: AI_Group 'squad' -> Call 'awake':'Alarm:(Hit)'"});
    m_rules->m_printed.clear();

    // "do_activate" in any case reaches the inactive member too (its script has no such function).
    for (const char* activate : {"do_activate", "Do_Activate"}) {
        // Cleared on each pass, so the size of 2 counts one line per member for this spelling
        // alone.
        m_rules->m_printed.clear();
        EXPECT_EQ(CallScript(group, "Forward", {CScriptValue::String(activate)}).value.i, 1);
        ASSERT_EQ(m_rules->m_printed.size(), 2u) << activate;
        // The inactive member is told first, though it was added second, and the command keeps the
        // spelling it was given.
        EXPECT_NE(m_rules->m_printed.front().find(std::string("Call 'asleep':'Alarm:(") + activate + ")'"),
                  std::string::npos);
    }

    TakeErrors();
    EXPECT_EQ(CallScript(group, "ForwardBad").value.i, 0);
    EXPECT_NE(TakeErrors().find("Error: Script function \"ProcessUnhandledEvent\" - bad param 1 type"),
              std::string::npos);
    // The second value has no type that can be passed on, so the call fails with an error naming
    // parameter 1 of Hit.
    const CScriptValue values[] = {CScriptValue::Int(1), CScriptValue()};
    EXPECT_FALSE(group->ProcessUnhandledEvent("Alarm", "sfunc", "Hit", values, 2));
    EXPECT_NE(TakeErrors().find("Error: Script function \"Hit\" - bad param 1 type"), std::string::npos);
    // Still the one hit from the first Forward: neither failed call got as far as the member's
    // script.
    EXPECT_EQ(CallScript(awake, "Hits").value.i, 1);
}

}  // namespace
}  // namespace gameplay_test

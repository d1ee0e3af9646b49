// The NPC's posture and task dispatch: stance changes and their pace, the
// idle-animation tables, behaviour and movement modes, tasks pushed and ended
// by name and the behaviour-mode events.
#include "custom_agent_fixture.h"

#include "npc/ai/ai_task_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace npc_test {
namespace {

using gameobjects_test::CallScript;

using CPostureAgent = CFixedDrawAgent<CCustomAgent>;

// A metatask that records the requests it is asked to take over, with the record's identifying text.
class CRequestRecorder : public CCA_AI_Metatask {
public:
    using CCA_AI_Metatask::CCA_AI_Metatask;
    void Update(float, float) override {}
    bool TryActivate(float, float, CAI_Metatask*, int32_t* drop) override
    {
        *drop = 1;
        return false;
    }
    // A null record gives "none", an unfamiliar type "data", and a familiar one its kind and
    // texts, so a fight reads "5: fight enemy rear". The casts accept null, and a missing text
    // leaves its place empty: a danger without a target ends in a space.
    void SetData(float, CBaseObject* data) override
    {
        std::string seen = data ? "data" : "none";
        if (auto* fight = dynamic_cast<CCA_AI_Metatask_Fight::t_metatask_data*>(data))
            seen = std::string("fight ") + fight->target_id.GetTextOrEmpty() + " " +
                   fight->rear_guard_point.GetTextOrEmpty();
        if (auto* sequence = dynamic_cast<CCA_AI_Metatask_CmdSeq::t_metatask_data*>(data))
            seen = std::string("seq ") + sequence->cmd_list_set_id.GetTextOrEmpty() + " " +
                   sequence->cmd_seq_id.GetTextOrEmpty();
        if (auto* danger = dynamic_cast<CCA_AI_Metatask_Danger::t_metatask_data*>(data))
            seen = std::string("danger ") + danger->target_id.GetTextOrEmpty();
        requests->push_back(std::to_string(GetCode()) + ": " + seen);
    }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override { *result = E_DEACT_STOPPED; }
    // Borrowed, not owned. SetData uses it without a check, so the creator must set it before any
    // request arrives.
    std::vector<std::string>* requests = nullptr;
};

// A task that runs until interrupted and counts the interruptions.
class CInterruptCounter : public CCA_AI_Task {
public:
    using CCA_AI_Task::CCA_AI_Task;
    void FSM_Update(float, float) override {}
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override
    {
        CCA_AI_Task::Interrupt(now, success, next, dying);
        m_task_interrupted = 1;
        ++interrupts;
    }
    int interrupts = 0;
};

// The agent's machine of recorders and interrupt counters.
class CDispatchFSM : public CCA_AI_FSM {
public:
    CDispatchFSM(CCustomAgent* agent, std::vector<std::string>* requests) : CCA_AI_FSM(agent), m_requests(requests) {}
    // A code without a name yields no metatask. The recorder gets the list at once, before
    // anything can call its SetData.
    CAI_Metatask* CreateMetatask(int32_t code) override
    {
        if (!MetataskName(code))
            return nullptr;
        auto* made = new CRequestRecorder(GetAgent(), this, code, MetataskName(code));
        made->requests = m_requests;
        return made;
    }
    CAI_Task* CreateTask(int32_t code) override
    {
        return TaskName(code) ? new CInterruptCounter(GetAgent(), this, code, TaskName(code)) : nullptr;
    }
    // Valid only for a code with a task name, since an unnamed one has no task to dereference. The
    // cast holds because CreateTask makes nothing but interrupt counters.
    CInterruptCounter& Task(int32_t code) { return *static_cast<CInterruptCounter*>(GetTask(code)); }

private:
    std::vector<std::string>* m_requests;
};

class AgentPostureTest : public CustomAgentTest {
protected:
    // The agent's machine replaced by the recording one.
    CDispatchFSM* Record(CCustomAgent* agent)
    {
        // The old machine goes first, because the agent's pointer is about to be overwritten. Init
        // runs on the finished machine, with the agent already pointing to it, so virtual calls
        // reach the overrides that create recorders and counters.
        delete agent->I_AI_FSM;
        auto* fsm = new CDispatchFSM(agent, &m_requests);
        agent->I_AI_FSM = fsm;
        fsm->Init();
        return fsm;
    }
    // PushTask with the name and the values after it.
    static void Push(CCustomAgent* agent, const char* name, std::vector<CScriptValue> after = {})
    {
        // The name is passed twice, as the task's name and as the first parameter. The parameters
        // only point into this vector, so it has to live until PushTask returns.
        std::vector<CScriptValue> all;
        all.push_back(CScriptValue::String(name));
        for (CScriptValue& value : after)
            all.push_back(std::move(value));
        agent->PushTask(name, t_script_params{all.data(), int32_t(all.size())});
    }
    std::vector<std::string> m_requests;
};

std::vector<CScriptValue> Values(std::initializer_list<float> numbers)
{
    std::vector<CScriptValue> values;
    for (float number : numbers)
        values.push_back(CScriptValue::Float(number));
    return values;
}

// A change waits until two seconds after the last blend ended. The first blend ends at 10 + 0.5 =
// 10.5, so the pending change is due at 12.5, and its own blend of 0.4 ends at 12.9. There is one
// pending slot, so the later request for 12 replaces the one for 3. A forced change ignores the
// wait and empties the slot.
TEST_F(AgentPostureTest, StanceChangesWaitTwoSecondsAfterTheLastBlendUnlessForced)
{
    CCustomAgent* agent = Npc("npc");
    agent->ScheduleStance(10.0f, 2, 0.5f, false);  // long after creation: at once
    EXPECT_EQ(agent->GetStance(false), 2);
    EXPECT_FALSE(agent->IsStanceSettled(10.2f));
    EXPECT_TRUE(agent->IsStanceSettled(10.5f));
    agent->ScheduleStance(11.0f, 3, 0.5f, false);
    agent->ScheduleStance(11.2f, 12, 0.4f, false);  // overwrites the pending change
    agent->UpdateStance(12.4f);
    EXPECT_EQ(agent->GetStance(false), 2);
    agent->UpdateStance(12.5f);
    EXPECT_EQ(agent->GetStance(false), 12);
    EXPECT_FLOAT_EQ(agent->m_stance_ctx.change_stance_finish_time, 12.9f);
    agent->ScheduleStance(13.0f, 1, 0.5f, false);
    agent->ScheduleStance(13.1f, 4, 0.2f, true);
    EXPECT_EQ(agent->GetStance(false), 4);
    agent->UpdateStance(20.0f);
    EXPECT_EQ(agent->GetStance(false), 4);  // the forced change cancelled the pending one
}

// With true the answer is reduced to 1 for standing or 2 for crouched; with false it is the
// agent's own stance number. A crouch of 0.8 counts as crouched for the player but not for the
// other armed agent, and null counts as standing.
TEST_F(AgentPostureTest, StancesOfOtherCharactersMapTheirCrouch)
{
    CCustomAgent* agent = Npc("npc");
    auto* player = Character<CTestPlayer>("player");
    auto* other = Character<CArmedAgent>("other");
    EXPECT_EQ(CCustomAgent::GetStanceOf(player, true), 1);
    player->SetCrouch(0.8f);
    other->SetCrouch(0.8f);
    EXPECT_EQ(CCustomAgent::GetStanceOf(player, true), 2);
    EXPECT_EQ(CCustomAgent::GetStanceOf(other, true), 1);
    EXPECT_EQ(CCustomAgent::GetStanceOf(nullptr, true), 1);
    agent->ChangeStance(1.0f, 12, 0.0f);  // crouch 0.25 counts as standing
    EXPECT_EQ(CCustomAgent::GetStanceOf(agent, true), 1);
    EXPECT_EQ(CCustomAgent::GetStanceOf(agent, false), 12);
    agent->ChangeStance(2.0f, 9, 0.0f);
    EXPECT_EQ(CCustomAgent::GetStanceOf(agent, true), 2);
    EXPECT_FLOAT_EQ(agent->GetCrouch(), 1.0f);
}

// The draw can pick between kinds: aiming in stance 2, a draw of 0.2 gives kind 1 and 0.5 gives
// kind 2. The variant is an offset into a run of indices, so 39 with variant 0 becomes 41 with
// variant 2. Stance 4 has no such offset: it gives 7 with variant 1 here and with variant 0 in the
// next test.
TEST_F(AgentPostureTest, TheIdleAnimationFollowsStanceAimAndVariant)
{
    struct {
        int32_t stance;
        bool aiming;
        float draw;
        int32_t variant;
        int32_t kind;
        int32_t index;
    } const kCases[] = {
        {1, false, 0.5f, 0, 0, 23}, {1, true, 0.5f, 2, 0, 38},  {2, false, 0.1f, 1, 2, 30},
        {2, true, 0.2f, 0, 1, 39},  {2, true, 0.2f, 2, 1, 41},  {2, true, 0.5f, 1, 2, 43},
        {3, false, 0.5f, 0, 2, 29}, {4, false, 0.5f, 1, 11, 7}, {11, true, 0.5f, 0, 18, 20},
        {12, false, 0.5f, 2, 0, 25},
    };
    for (const auto& c : kCases) {
        auto* agent = Npc<CPostureAgent>("idle" + std::to_string(&c - kCases));
        agent->draw = c.draw;
        agent->m_animation_set_idx = c.variant;
        agent->m_aim_ctx.status = c.aiming ? 2 : 0;
        agent->m_aim_ctx.type = 2;
        agent->ChangeStance(5.0f, c.stance, 0.2f);
        EXPECT_EQ(agent->GetCAIdleAnimation(), c.kind) << "stance " << c.stance;
        EXPECT_EQ(agent->GetIdleAnimation(), c.index) << "stance " << c.stance;
    }
}

// The refresh is due ten seconds after the last choice, and the timeout moves on by ten even when
// the animation is kept: 1 + 10 = 11, then 21.
TEST_F(AgentPostureTest, TheIdleRefreshLeavesLeansAlone)
{
    auto* agent = Npc<CPostureAgent>("npc");
    agent->draw = 0.5f;
    agent->m_animation_set_idx = 0;
    agent->ChangeStance(1.0f, 4, 0.2f);
    ASSERT_EQ(agent->GetIdleAnimation(), 7);
    EXPECT_FLOAT_EQ(agent->m_stance_ctx.stance_anim_timeout, 11.0f);
    // Written directly because ChangeStance would choose a new animation itself, and the test
    // needs stance and animation to disagree. The lean's animation survives the refresh although
    // the stance says 2.
    agent->m_stance_ctx.stance = 2;
    agent->UpdateStance(11.0f);
    EXPECT_EQ(agent->GetIdleAnimation(), 7);
    EXPECT_FLOAT_EQ(agent->m_stance_ctx.stance_anim_timeout, 21.0f);
    // The playing animation is now no lean, so the refresh, due at 22 + 10 = 32, picks one for
    // stance 2: 29 for variant 0 with a draw of 0.5.
    agent->ChangeStance(22.0f, 1, 0.2f);
    agent->m_stance_ctx.stance = 2;
    agent->UpdateStance(40.0f);
    EXPECT_EQ(agent->GetIdleAnimation(), 29);
}

// False does not always mean the mode was refused: mode 2 is taken but selects no override set. A
// switched-off agent does refuse and keeps both mode and set; switching it on again starts it in
// mode 0. Mode 5 is final: a later request leaves the mode as it is, but the set's name is gone
// afterwards.
TEST_F(AgentPostureTest, BehaviourModesSelectTheirOverrideSetsUntilDeath)
{
    CCustomAgent* agent = Npc("npc", "variables G { int activated_flag = 1; }\n");
    EXPECT_EQ(agent->GetOverrideSetName(), nullptr);
    EXPECT_FALSE(agent->SetBehaviourMode(2));
    EXPECT_EQ(agent->GetBehaviourMode(), 2);
    EXPECT_EQ(agent->GetOverrideSetName(), nullptr);
    EXPECT_TRUE(agent->SetBehaviourMode(1));
    EXPECT_STREQ(agent->GetOverrideSetName(), "Danger");
    agent->Activate(false);
    EXPECT_FALSE(agent->SetBehaviourMode(3));
    EXPECT_EQ(agent->GetBehaviourMode(), 1);
    EXPECT_STREQ(agent->GetOverrideSetName(), "Danger");
    agent->Activate(true);
    EXPECT_EQ(agent->GetBehaviourMode(), 0);
    EXPECT_STREQ(agent->GetOverrideSetName(), "Idle");
    EXPECT_TRUE(agent->SetBehaviourMode(5));
    EXPECT_STREQ(agent->GetOverrideSetName(), "Death");
    EXPECT_FALSE(agent->SetBehaviourMode(0));
    EXPECT_EQ(agent->GetBehaviourMode(), 5);
    EXPECT_EQ(agent->GetOverrideSetName(), nullptr);
}

// The speed is the mode's base times a factor of 0.8 at draw 0 and 1.1 at draw 1, so mode 3 gives
// 36 and 49.5. A custom velocity replaces the base in mode 3, while mode 7 stays at 0 in spite of
// it; -1 means none is set.
TEST_F(AgentPostureTest, MovementModesSetGaitAndSpeedWithinTheDrawsRange)
{
    struct {
        int32_t mode;
        float custom;
        float base;
        float gait;  // -1: unchanged
    } const kCases[] = {{0, -1.0f, 0.0f, 0.0f},  {1, -1.0f, 20.0f, 0.0f}, {2, -1.0f, 10.0f, 0.0f},
                        {3, -1.0f, 45.0f, 1.0f}, {3, 30.0f, 30.0f, 1.0f}, {4, -1.0f, 20.0f, -1.0f},
                        {7, 30.0f, 0.0f, -1.0f}};
    auto* agent = Npc<CPostureAgent>("npc");
    for (const auto& c : kCases) {
        for (float draw : {0.0f, 1.0f}) {
            agent->draw = draw;
            // A value none of these modes sets, so that modes 4 and 7 can be seen to leave the
            // gait alone.
            agent->SetGaitTarget(0.5f);
            agent->SetCustomVelocity(c.custom);
            agent->SetMovementMode(c.mode);
            EXPECT_EQ(agent->GetMovementMode(), c.mode);
            EXPECT_FLOAT_EQ(agent->GetMotionState().velocity, c.base * (draw == 0.0f ? 0.8f : 1.1f)) << c.mode;
            EXPECT_FLOAT_EQ(agent->GetGaitTarget(), c.gait < 0.0f ? 0.5f : c.gait) << c.mode;
        }
    }
}

TEST_F(AgentPostureTest, PushedTasksRequestTheirMetatasksWithTheirRecords)
{
    CCustomAgent* agent = Npc("npc");
    Record(agent);
    TakeErrors();
    // The senses are switched off first; even a fight refused for having a number in place of a
    // name brings them all back.
    agent->GetCustomObject()->SetSensationMask(CCustomObjectIface::kSenseAll, false);
    Push(agent, "fight", Values({3.0f}));
    EXPECT_EQ(agent->GetCustomObject()->GetSensationMask(), CCustomObjectIface::kSenseAll);
    EXPECT_NE(TakeErrors().find("Error 'npc': Task \"fight\" is unknown"), std::string::npos);
    std::vector<CScriptValue> fight;
    fight.push_back(CScriptValue::String("enemy"));
    fight.push_back(CScriptValue::String("rear"));
    Push(agent, "fight", std::move(fight));
    std::vector<CScriptValue> sequence;
    sequence.push_back(CScriptValue::String("set"));
    sequence.push_back(CScriptValue::String("walk"));
    Push(agent, "exec_cmd_sequence", std::move(sequence));
    Push(agent, "exec_cmd_sequence", Values({1.0f}));
    Push(agent, "danger");
    std::vector<CScriptValue> nobody;
    nobody.push_back(CScriptValue::Handle(nullptr));
    Push(agent, "alert", std::move(nobody));
    Push(agent, "idle");
    Push(agent, "lookat", Values({1.0f, 2.0f}));  // a point needs three numbers
    EXPECT_EQ(agent->m_lookat_ctx.status, 0);
    Push(agent, "lookat");
    Push(agent, "dance");
    EXPECT_EQ(m_requests, (std::vector<std::string>{"5: fight enemy rear", "2: seq set walk", "4: danger ",
                                                    "1: none"}));
    const std::string errors = TakeErrors();
    EXPECT_NE(errors.find("Error 'npc': Task \"exec_cmd_sequence\" is unknown"), std::string::npos);
    EXPECT_NE(errors.find("Error 'npc': Task \"alert\" is unknown"), std::string::npos);
    EXPECT_NE(errors.find("Error 'npc': Task \"lookat\" - Bad params count"), std::string::npos);
    EXPECT_NE(errors.find("Error 'npc': Task \"dance\" is unknown"), std::string::npos);
    Push(agent, "lookat", Values({1.0f, 2.0f, 3.0f, 0.25f}));
    EXPECT_EQ(agent->m_lookat_ctx.status, 1);
    EXPECT_FLOAT_EQ(agent->m_lookat_ctx.blendtime, 0.25f);
    Push(agent, "die");
    EXPECT_EQ(agent->GetBehaviourMode(), 5);
    m_requests.clear();
    Push(agent, "idle");
    Push(agent, "dance");
    EXPECT_TRUE(m_requests.empty());  // in death every push does nothing
    EXPECT_EQ(TakeErrors(), "");
}

// Each end undoes what belongs to its task: follow clears the following flag, lookat releases both
// the look and the facing, and fire interrupts task 5.
TEST_F(AgentPostureTest, EndedTasksReleaseWhatTheyStarted)
{
    CCustomAgent* agent = Npc("npc");
    CDispatchFSM* fsm = Record(agent);
    Character<CArmedAgent>("leader");
    std::vector<CScriptValue> follow;
    follow.push_back(CScriptValue::String("leader"));
    Push(agent, "follow", std::move(follow));
    EXPECT_EQ(agent->m_follow_enabled, 1);
    agent->EndTask("follow");
    EXPECT_EQ(agent->m_follow_enabled, 0);
    agent->LookAtPosition(Vec3(1.0f, 2.0f, 3.0f), Vec3(0.3f, 0.3f, 0.3f), 0.5f);
    agent->FaceToPosition(Vec3(1.0f, 2.0f, 3.0f), 0.3f, true);
    agent->EndTask("lookat");
    EXPECT_EQ(agent->m_lookat_ctx.status, 3);
    EXPECT_EQ(agent->m_facing_ctx.status, 3);
    // Marked as running by hand, since an interruption passes over a task that is not enabled.
    fsm->Task(5).m_task_enabled = 1;
    agent->EndTask("fire");
    EXPECT_EQ(fsm->Task(5).interrupts, 1);
    TakeErrors();
    agent->EndTask("dance");
    EXPECT_NE(TakeErrors().find("Error 'npc': Task \"dance\" is unknown"), std::string::npos);
}

// True means there is nothing left to interrupt; false means the task has been asked to stop but
// has not ended yet. The mark left by the first interruption holds back the second call, but
// metatask 6 goes through, so a dying agent can break off a task that is already being
// interrupted.
TEST_F(AgentPostureTest, AnInterruptedTaskIsInterruptedAgainOnlyForDying)
{
    CCustomAgent* agent = Npc("npc");
    CDispatchFSM* fsm = Record(agent);
    CInterruptCounter& task = fsm->Task(1);
    EXPECT_TRUE(CCustomAgent::InterruptTask(&task, 1.0f, nullptr));  // not running
    EXPECT_EQ(task.interrupts, 0);
    task.m_task_enabled = 1;
    EXPECT_FALSE(CCustomAgent::InterruptTask(&task, 1.0f, fsm->GetMetatask(5)));
    EXPECT_FALSE(CCustomAgent::InterruptTask(&task, 1.1f, fsm->GetMetatask(5)));
    EXPECT_EQ(task.interrupts, 1);
    CCustomAgent::InterruptTask(&task, 1.2f, fsm->GetMetatask(6));
    EXPECT_EQ(task.interrupts, 2);
}

// The comment total shows which handler ran: 10 before the fight, 10 + 20 = 30 in fight mode
// through the override, and 30 + 10 = 40 once back in mode 0.
TEST_F(AgentPostureTest, ModeChangesRaiseTheScriptsEventsAndSwapItsOverrides)
{
    // seen: 1 fight mode, 2 idle mode, 3 the fight standard behaviour; comments: plain 10, fight 20.
    CCustomAgent* agent = Npc("npc", R"(variables G { int seen = 0; int comments = 0; handle who; }
OnCreate() { RegisterFuncOverride("Fight", "C_CustomComment", "FightComment"); }
C_OnFightMode(handle target) { global.seen = 1; global.who = param.target; }
C_OnIdleMode() { global.seen = 2; }
C_OnFight_StdBehaviour(handle target) { global.seen = 3; }
C_CustomComment(int code, string text) { global.comments = global.comments + 10; }
FightComment(int code, string text) { global.comments = global.comments + 20; }
Seen() { return global.seen; }
Comments() { return global.comments; }
Who() { return global.who; }
)");
    auto* target = Character<CArmedAgent>("target");
    agent->RaiseCustomComment(1.0f, 70, "");
    agent->ChangeBehaviourMode(4, target, nullptr);
    EXPECT_EQ(CallScript(agent, "Seen").value.i, 1);
    EXPECT_EQ(CallScript(agent, "Who").value.handle, static_cast<CFactoryObject*>(target));
    agent->RaiseCustomComment(1.0f, 70, "");
    EXPECT_EQ(CallScript(agent, "Comments").value.i, 30);
    agent->RaiseStdBehaviourEvent();
    EXPECT_EQ(CallScript(agent, "Seen").value.i, 3);
    // Seen would return to 1 if the same mode raised its event again; it stays 3.
    agent->ChangeBehaviourMode(4, nullptr, nullptr);  // the current mode: nothing
    EXPECT_EQ(CallScript(agent, "Seen").value.i, 3);
    agent->ChangeBehaviourMode(0, nullptr, nullptr);
    EXPECT_EQ(CallScript(agent, "Seen").value.i, 2);
    agent->RaiseCustomComment(1.0f, 70, "");
    EXPECT_EQ(CallScript(agent, "Comments").value.i, 40);
}

// No update runs between loading and the check, so PostRead itself must set the full crouch of
// stance 8 instead of blending towards it.
TEST_F(AgentPostureTest, ALoadedAgentTakesItsStancesCrouchAtOnce)
{
    CCustomAgent* agent = Npc("npc");
    CCustomAgent* loaded = Npc("npc2");
    agent->ChangeStance(1.0f, 8, 0.5f);
    ASSERT_TRUE(SaveInto(agent, loaded)) << TakeErrors();
    ASSERT_EQ(loaded->PostRead(), 1) << TakeErrors();
    EXPECT_FLOAT_EQ(loaded->GetCrouch(), 1.0f);
}

}  // namespace
}  // namespace npc_test

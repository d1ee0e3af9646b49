// The throw task: the grenade distance bounds, the launch speed by stance,
// the throw's events and its end.
#include "combat_fixture.h"

#include "npc/tasks/throw_task.h"

#include <gtest/gtest.h>

#include <cmath>

namespace npc_test {
namespace {

class ThrowTaskTest : public CombatTest {
protected:
    // The throws are traced through the core's scene.
    void SetUp() override
    {
        CombatTest::SetUp();
        m_engine->SetScene(m_scene.get());
        m_prefabs.make = [this](const std::string& name) -> CSceneObject* {
            return Item(name, "CCustomExplosive", 7, 0, name, false);
        };
    }
    // Frames of 0.01 s of the agent (its machine runs the task) and of the game's delayed events,
    // until the end or until the task (when given) ends → the last frame's time.
    float Frames(float from, float to, CAI_Task* until = nullptr)
    {
        float t = from;
        for (int i = 0; from + 0.01f * float(i) < to - 1e-4f; ++i) {
            t = from + 0.01f * float(i);
            RunEventsTo(t);
            m_agent->OnUpdate(t, 0.01f);
            if (until && !until->m_task_enabled)
                break;
        }
        return t;
    }
    void TearDown() override
    {
        m_engine->SetScene(nullptr);
        m_prefabs.make = nullptr;
        CombatTest::TearDown();
    }
    // An agent with an opponent the distance ahead; its throw task.
    CCA_AI_Task_ThrowImpl* Thrower(float distance)
    {
        m_agent = Soldier("npc" + std::to_string(m_count), Vec3(0, 0, 1000.0f * float(m_count)));
        m_opponent = Soldier("foe" + std::to_string(m_count), Vec3(0, 0, 1000.0f * float(m_count) + distance));
        ++m_count;
        EXPECT_TRUE(m_agent->m_opponent.SetObject(m_opponent));
        return dynamic_cast<CCA_AI_Task_ThrowImpl*>(m_agent->GetFSM()->GetTask(4));
    }
    // Whether the speed is one of the ten evenly spaced from 2 to the maximum.
    static bool IsTriedSpeed(float speed, float maximum)
    {
        for (int i = 0; i < 10; ++i)
            if (std::fabs(speed - (2.0f + (maximum - 2.0f) * float(i) / 9.0f)) < 0.01f)
                return true;
        return false;
    }

    CShooterAgent* m_agent = nullptr;
    CShooterAgent* m_opponent = nullptr;
    int m_count = 0;
};

TEST_F(ThrowTaskTest, AGrenadeGoesNoNearerThanTheMinimumUnlessSelfMurderingAndNeverBeyondTheMaximum)
{
    struct {
        float distance;
        bool self_murderer;
        float priority;
    } const kCases[] = {
        {70.0f, false, 0.0f}, {70.0f, true, 1.0f}, {200.0f, false, 1.0f}, {410.0f, false, 0.0f}, {410.0f, true, 0.0f},
    };
    for (const auto& c : kCases) {
        CCA_AI_Task_ThrowImpl* task = Thrower(c.distance);
        m_agent->Tuning(CCustomAgent::T_REAR_GRENADE_SELF_MURDERER).SetInt(c.self_murderer ? 1 : 0);
        EXPECT_EQ(task->GetTaskPriority(1.0f), c.priority) << c.distance << " " << c.self_murderer;
        EXPECT_EQ(task->IsTrajectoryFound(), c.priority > 0.0f);
    }
}

TEST_F(ThrowTaskTest, ACrouchedAgentThrowsAtMostAt250AndAStandingOneAt350)
{
    for (const bool crouched : {true, false}) {
        CCA_AI_Task_ThrowImpl* task = Thrower(300.0f);
        m_agent->m_stance_ctx.stance = crouched ? 2 : 1;
        ASSERT_EQ(task->GetTaskPriority(1.0f), 1.0f);
        const float speed = Vec3Length(task->GetThrowVelocity());
        EXPECT_TRUE(IsTriedSpeed(speed, crouched ? 250.0f : 350.0f)) << speed;
        EXPECT_FALSE(IsTriedSpeed(speed, crouched ? 350.0f : 250.0f)) << speed;
        EXPECT_NEAR(task->GetTargetPoint().y, 1.5f, 1e-5f);
    }
}

TEST_F(ThrowTaskTest, AnInterruptionWaitsForTheThrowAndTheHandTakesItsItemBack)
{
    CCA_AI_Task_ThrowImpl* task = Thrower(200.0f);
    // A gun in the right hand: the grenade goes with the left, whose pistol comes back after it.
    Arm(m_agent, {{"kind", 1}});
    CItemModel* pistol = Arm(m_agent, {}, 1);
    const int32_t held = m_agent->GetHandKey(1);
    CCA_AI_Task_Throw::t_task_data data;
    ASSERT_TRUE(task->Prepare(1.0f, 0, 0, &data, 0));
    EXPECT_EQ(task->GetThrowHand(), 1);
    Frames(1.0f, 1.2f);
    ASSERT_EQ(task->GetThrowState(), 3) << TakeAgentErrors();
    const int32_t grenade_key = m_agent->GetHandKey(1);
    ASSERT_NE(grenade_key, held) << "the grenade is in the hand";
    CSceneObject* grenade = m_agent->GetInventory()->FindSlot(grenade_key)->Object();
    task->Interrupt(1.2f, true, nullptr, false);
    // Released 0.8 s after the throw began (the action has no release pose); its body is kept still
    // for 0.2 s.
    float t = 1.2f;
    for (; t < 3.0f && !task->m_throw_processed; t += 0.01f)
        Frames(t, t + 0.005f);
    ASSERT_TRUE(task->m_task_enabled);
    EXPECT_EQ(m_agent->GetLastGrenade(), grenade);
    EXPECT_EQ(m_agent->GetInventory()->FindSlot(grenade_key), nullptr) << "the grenade left the inventory";
    const float ended = Frames(t, 10.0f, task);
    EXPECT_FALSE(task->m_task_enabled);
    EXPECT_LT(ended, 9.0f);
    EXPECT_EQ(m_agent->GetLastGrenade(), nullptr) << "its body is active again";
    EXPECT_EQ(m_agent->GetHandKey(1), held);
    EXPECT_EQ(m_agent->GetInventory()->FindSlot(held)->Object(), pistol);
}

TEST_F(ThrowTaskTest, ADyingAgentEndsTheThrowAtOnceAndTheLaterReleaseThrowsNothing)
{
    CCA_AI_Task_ThrowImpl* task = Thrower(200.0f);
    CCA_AI_Task_Throw::t_task_data data;
    ASSERT_TRUE(task->Prepare(1.0f, 0, 0, &data, 0));
    Frames(1.0f, 1.2f);
    ASSERT_EQ(task->GetThrowState(), 3);
    task->Interrupt(1.2f, false, nullptr, true);
    EXPECT_FALSE(task->m_task_enabled);
    Frames(1.2f, 3.0f);
    EXPECT_EQ(m_agent->GetLastGrenade(), nullptr);
    EXPECT_EQ(task->OnEvent(CCA_AI_Task_ThrowImpl::kEventRelease, nullptr, 3.0f, 3.0f), 0);
}

}  // namespace
}  // namespace npc_test

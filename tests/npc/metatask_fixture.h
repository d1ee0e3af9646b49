// Fixture of the metatask tests: a combat agent whose machine holds tasks
// that record their starts (with a copy of the move data), refuse when told,
// end when interrupted, and a metatask whose answer to Deactivate the test
// sets.
#pragma once

#include "combat_fixture.h"

#include <vector>

namespace npc_test {

// What a metatask asked of the move task.
struct t_move_seen {
    Vec3 target;
    int32_t target_stance = 0;
    int32_t flag_run = 0;
    int32_t flag_manoeuvre_forbidden = 0;
    int32_t flag_manoeuvre = 0;
    int32_t manoeuvre = 0;
    float manoeuvre_length = 0.0f;
    Vec3 manoeuvre_dir;
};

// A task that records its starts and interruptions; it refuses while accepts is off and ends at an
// interruption.
template <typename TKind>
class CMetaTestTask : public CRecordingTask<TKind> {
public:
    using CRecordingTask<TKind>::CRecordingTask;
    bool Prepare(float now, int32_t metatask, int32_t task, CBaseObject* data, int32_t flag) override
    {
        if (auto* move = dynamic_cast<CCA_AI_Task_Move::t_task_data*>(data))
            moves.push_back({Vec3(move->target_pos_0, move->target_pos_1, move->target_pos_2), move->target_stance,
                             move->flag_run, move->flag_manoeuvre_forbidden, move->flag_manoeuvre, move->manoeuvre,
                             move->manoeuvre_length,
                             Vec3(move->manoeuvre_dir_0, move->manoeuvre_dir_1, move->manoeuvre_dir_2)});
        parents.push_back(metatask);
        return accepts && CRecordingTask<TKind>::Prepare(now, metatask, task, data, flag);
    }
    void Interrupt(float now, bool success, CAI_Metatask* next, bool dying) override
    {
        ++interrupts;
        CAI_Task::Interrupt(now, success, next, dying);
        if (ends_on_interrupt)
            this->Finish(now, success);
    }
    // The task ends by itself with the outcome.
    void End(float now, bool success) { this->Finish(now, success); }

    bool accepts = true;
    bool ends_on_interrupt = true;
    int interrupts = 0;
    std::vector<int32_t> parents;
    std::vector<t_move_seen> moves;
};

// A metatask whose Deactivate answers what the test says, counting its updates.
class CAnswerMetatask : public CCA_AI_Metatask {
public:
    using CCA_AI_Metatask::CCA_AI_Metatask;
    void Update(float, float) override { ++updates; }
    bool TryActivate(float, float, CAI_Metatask*, int32_t* drop) override
    {
        *drop = 0;
        return true;
    }
    void Deactivate(float, CAI_Metatask*, int32_t* result) override { *result = answer; }
    int32_t answer = E_DEACT_STOPPED;
    int updates = 0;
};

class MetataskTest : public CombatTest {
protected:
    // The agent with the script at the position, known to the combat rules' AI scene, its machine holding recording move, throw and fire
    // tasks.
    CShooterAgent* Guard(const std::string& name, const std::string& script, const Vec3& position = Vec3())
    {
        CShooterAgent* agent = Soldier(name, position, script);
        m_combat.shots.characters.push_back(agent);
        m_fsm = Machine(agent);
        m_move = new CMetaTestTask<CCA_AI_Task_Move>(agent, m_fsm, 1, "move");
        m_throw = new CMetaTestTask<CCA_AI_Task_Throw>(agent, m_fsm, 4, "throw");
        m_fire = new CMetaTestTask<CCA_AI_Task_Fire>(agent, m_fsm, 5, "fire");
        m_fsm->AdoptTask(m_move);
        m_fsm->AdoptTask(m_throw);
        m_fsm->AdoptTask(m_fire);
        return agent;
    }
    // The metatask of the code made the machine's active one (its TryActivate with none active).
    template <typename TMetatask>
    TMetatask* Activate(int32_t code, float now)
    {
        auto* metatask = dynamic_cast<TMetatask*>(m_fsm->GetMetatask(code));
        int32_t drop = 0;
        EXPECT_TRUE(metatask && metatask->TryActivate(now, 0.0f, nullptr, &drop));
        m_fsm->m_active_metatask_code = code;
        return metatask;
    }

    CCombatFSM* m_fsm = nullptr;
    CMetaTestTask<CCA_AI_Task_Move>* m_move = nullptr;
    CMetaTestTask<CCA_AI_Task_Throw>* m_throw = nullptr;
    CMetaTestTask<CCA_AI_Task_Fire>* m_fire = nullptr;
};

}  // namespace npc_test

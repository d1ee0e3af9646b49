// Fixture of the cover fight actions' tests.
#include "cover_fixture.h"

#include "foundation/math/matrix44.h"
#include "scene/object/scene_object.h"

namespace npc_test {

void CoverTaskTest::SetUp()
{
    CombatTest::SetUp();
    m_combat.real_manager = &m_manager;
}

void CoverTaskTest::TearDown()
{
    // The agents are destroyed in the base TearDown, so the manager stays reachable until that is
    // done and is detached afterwards.
    CombatTest::TearDown();
    m_combat.real_manager = nullptr;
}

CTestPost* CoverTaskTest::Post(const std::string& name, const Vec3& position, float heading, uint32_t use)
{
    auto* post = MakeObject<CTestPost>(name, "");
    // The rotation is built first and the translation set on it, so the heading does not swing the
    // position around the origin.
    Matrix44 tm = MatrixRotationY(heading);
    tm.SetTranslation(position);
    static_cast<CSceneObject*>(post->GetSceneObject())->SetLocalTM(tm, 0);
    post->use = use;
    return post;
}

CShooterAgent* CoverTaskTest::Fighter(const Vec3& position, const Vec3& foe, bool recording_fire,
                                      const std::string& globals)
{
    std::string script = kCombatScript;
    // Inserted inside the variables block, so each further global must end with its own semicolon.
    // Without "int comments" in the script, replace would throw.
    script.replace(script.find("int comments"), 0, "int rear_static = 0; " + globals);
    const std::string n = std::to_string(m_count++);
    CShooterAgent* agent = Soldier("npc" + n, position, script);
    CShooterAgent* opponent = Soldier("foe" + n, foe);
    Arm(agent);
    EXPECT_TRUE(agent->m_opponent.SetObject(opponent));
    CCombatFSM* fsm = Machine(agent);
    m_move = new CRecordingTask<CCA_AI_Task_Move>(agent, fsm, 1, "move");
    fsm->AdoptTask(m_move);
    // Clears the pointer left by an earlier Fighter call.
    m_fire = nullptr;
    if (recording_fire) {
        m_fire = new CRecordingTask<CCA_AI_Task_Fire>(agent, fsm, 5, "fire");
        fsm->AdoptTask(m_fire);
    }
    m_fight = new CAdvisedFight(agent, fsm, 5, "FIGHT");
    fsm->AdoptMetatask(m_fight);
    return agent;
}

t_fm_location_dscr CoverTaskTest::PostLocation(CGameObject* post, uint32_t flags)
{
    t_fm_location_dscr location;
    location.palpost.Set(post);
    location.correct_flags = flags;
    return location;
}

float CoverTaskTest::Run(CAI_Task* task, float from, float to, float step)
{
    float t = from;
    // The time is computed from the index, so rounding does not add up, and the small margin keeps
    // the end out: 1.0 to 2.0 by 0.05 gives 20 updates, the last at 1.95. A task that has already
    // stopped gets none, and the start time is returned.
    for (int i = 0; from + step * float(i) < to - 1e-4f && task->m_task_enabled; ++i) {
        t = from + step * float(i);
        task->FSM_Update(t, step);
    }
    return t;
}

}  // namespace npc_test

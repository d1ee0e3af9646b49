// CCustomHelicopter: the fire commands of its command lists, their checks
// when a list is prepared and their execution.
#include "gameplay/vehicle/custom_helicopter.h"

#include "foundation/cmdlist/cmd_list.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/object/game_object_cmds.h"

#include <iterator>

namespace {

enum EHeliFireCmd : int32_t { HFC_BEGIN_FIRE = 0, HFC_END_FIRE = 1 };

// The seconds the gun's swing onto the target takes unless "BeginFire" gives them.
constexpr float kDefaultApproachTime = 2.0f;

// A new row needs its own branches as well: PrepareCommand takes any id but HFC_BEGIN_FIRE as
// parameterless, and Step takes any id but HFC_END_FIRE as "BeginFire".
t_cmd_table_row g_heli_fire_cmd_rows[] = {
    {HFC_BEGIN_FIRE, "BeginFire", 0},
    {HFC_END_FIRE, "EndFire", 0},
};
CCmdTable g_heli_fire_cmds(g_heli_fire_cmd_rows, int32_t(std::size(g_heli_fire_cmd_rows)));

// A null name gives null, so callers pass GetCommandName's result on unchecked.
const t_cmd_table_row* FindFireCmd(const char* name) { return name ? g_heli_fire_cmds.Find(name) : nullptr; }

// "BeginFire": one or two parameters, a string naming an object of the scene, then a float.
int CheckBeginFire(CCustomHelicopter* heli, CCmdList* list, int32_t index, CBaseObject* log)
{
    const int32_t count = list->GetParamCount(index);
    if (count != 1 && count != 2)
        return ReportBadCmdCount(log, list, index);
    const char* target = nullptr;
    if (!list->GetParamString(index, 0, &target) || !target)
        return ReportBadCmdType(log, list, index);
    if (!heli->FindSceneObject(target))
        return ReportCmdNoObject(log, list, index, target);
    // Read only to test the parameter's type; Step reads the value again when the command runs.
    float approach = 0.0f;
    if (count == 2 && !list->GetParamFloat(index, 1, &approach))
        return ReportBadCmdType(log, list, index);
    return 1;
}

}  // namespace

ICmdExecutor* CCustomHelicopter::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    const t_cmd_table_row* row = FindFireCmd(name);
    if (!row)
        return CHelicopter::FindCommand(name, id, waits);
    *id = row->id;
    *waits = 0;
    // Made at the first fire command and then kept, so one executor serves both commands of this
    // helicopter.
    if (!m_fire_commands)
        m_fire_commands = std::make_unique<CFireCmdExecutor>(this);
    return m_fire_commands.get();
}

int CCustomHelicopter::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    // A null list gives a null row and goes to the base class, so the code below the test can use
    // the list.
    const t_cmd_table_row* row = list ? FindFireCmd(list->GetCommandName(index)) : nullptr;
    if (!row)
        return CHelicopter::PrepareCommand(list, index, log);
    CBaseObject* out = log ? log : this;
    if (row->id == HFC_BEGIN_FIRE)
        return CheckBeginFire(this, list, index, out);
    return list->GetParamCount(index) == 0 ? 1 : ReportBadCmdCount(out, list, index);
}

ICmdExecutor* CCustomHelicopter::CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                                   int32_t* wait)
{
    if (!FindFireCmd(command))
        return CHelicopter::CreateCmdExecutor(command, list, index, state, wait);
    int32_t id = -1, waits = 0;
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    *state = 0;
    // FindCommand has just made sure that m_fire_commands exists, as it looks up the same name.
    m_fire_commands->SetWaitFlag(wait);
    return executor;
}

int CCustomHelicopter::CFireCmdExecutor::Step(t_cmd_step& step)
{
    // Cleared before the tests below, so a command that ends up doing nothing does not leave the
    // flag set.
    if (m_wait)
        *m_wait = 0;
    const t_cmd_table_row* row = step.list ? FindFireCmd(step.list->GetCommandName(step.index)) : nullptr;
    if (!row || step.context->state != 1)
        return 1;
    // Reset before acting, so a further Step on the same context does not begin or end the fight
    // again.
    step.context->state = 0;
    if (row->id == HFC_END_FIRE) {
        m_heli->EndFight();
        return 1;
    }
    const char* name = nullptr;
    // The name is resolved anew, as the object found by PrepareCommand may have left the scene
    // since; without a target the command ends and no fight begins.
    CSceneObject* target =
        step.list->GetParamString(step.index, 0, &name) && name ? m_heli->FindSceneObject(name) : nullptr;
    if (!target)
        return 1;
    // The default stays when only the target is given: one parameter means 2 seconds, a second
    // parameter of 0.5 means half a second.
    float approach = kDefaultApproachTime;
    if (step.list->GetParamCount(step.index) > 1)
        step.list->GetParamFloat(step.index, 1, &approach);
    m_heli->BeginFight(target, approach);
    return 1;
}

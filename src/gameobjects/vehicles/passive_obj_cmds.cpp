// The passive object's command table, parameter checks and executor.
#include "gameobjects/vehicles/passive_obj.h"
#include "gameobjects/vehicles/passive_obj_cmds.h"

#include "foundation/cmdlist/cmd_list.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/object/game_object_cmds.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <iterator>

namespace {

// Maps the five command names to ids and runs them on one passive object. PrepareCommand checks
// the parameter count, the types and that the named trajectory is in the scene; FindCommand and
// CreateCmdExecutor hand out the object's single executor, whose Step turns a row into a call on
// the object. Names outside the table go on to CBaseModel. The three follow ids stand in the order
// of ECycle, because Step derives the cycle type from them by subtraction.
enum EPassiveCmd : int32_t { PC_CONTINUE = 0, PC_STOP = 1, PC_FOLLOW = 2, PC_FOLLOW_LOOP = 3, PC_FOLLOW_PING = 4 };

t_cmd_table_row g_passive_cmd_rows[] = {
    {PC_CONTINUE, "continue_follow_traj", 0}, {PC_STOP, "stop_follow_traj", 0},
    {PC_FOLLOW, "follow_traj", 0},           {PC_FOLLOW_LOOP, "follow_traj_loop", 0},
    {PC_FOLLOW_PING, "follow_traj_ping", 0},
};
CCmdTable g_passive_cmds(g_passive_cmd_rows, int32_t(std::size(g_passive_cmd_rows)));

const t_cmd_table_row* FindPassiveCmd(const char* name) { return name ? g_passive_cmds.Find(name) : nullptr; }

// The six follow parameters of command index → 1 when each has its type.
int ReadFollowParams(CCmdList* list, int32_t index, CPassiveGObj::t_follow_request* out)
{
    // Reading stops at the first parameter of the wrong type and leaves the later fields at their
    // defaults, so the request is complete only when this gives 1.
    return list->GetParamString(index, 0, &out->trajectory) && list->GetParamInt(index, 1, &out->start_key) &&
           list->GetParamInt(index, 2, &out->end_key) && list->GetParamFloat(index, 3, &out->velocity) &&
           list->GetParamFloat(index, 4, &out->acceleration) &&
           list->GetParamInt(index, 5, &out->interpolate_rotation);
}

int IsSceneTrajectory(CPassiveGObj* object, const char* name)
{
    CScene* scene = object->GetSceneObj() ? object->GetSceneObj()->GetScene() : nullptr;
    CSceneObject* found = scene && name ? scene->ObjectForName(name) : nullptr;
    // A scene object of that name but of another class does not count as a trajectory.
    return found && IsKindOfClass(found->GetRTTI(), "CTrajectory");
}

}  // namespace

int CPassiveCmdExecutor::Step(t_cmd_step& step)
{
    const t_cmd_table_row* row = step.list ? FindPassiveCmd(step.list->GetCommandName(step.index)) : nullptr;
    if (row) {
        if (row->id == PC_CONTINUE) {
            m_object->ContinueFollowing();
        } else if (row->id == PC_STOP) {
            m_object->StopFollowing();
        } else {
            CPassiveGObj::t_follow_request request;
            // The cycle type is the id's distance from PC_FOLLOW: follow_traj gives 2 - 2 = 0
            // (once), follow_traj_loop 3 - 2 = 1 (loop), follow_traj_ping 4 - 2 = 2 (ping-pong).
            // If the parameters do not read, nothing starts, yet the command still finishes.
            if (ReadFollowParams(step.list, step.index, &request))
                m_object->FollowTrajectoryRequest(request, uint32_t(row->id - PC_FOLLOW));
        }
    }
    if (m_wait)
        *m_wait = 0;
    return 1;
}

ICmdExecutor* CPassiveGObj::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    const t_cmd_table_row* row = FindPassiveCmd(name);
    if (!row)
        return CBaseModel::FindCommand(name, id, waits);
    *id = row->id;
    *waits = (row->flags & CCmdTable::kWaits) ? 1 : 0;
    // Made at first use and owned by the object; later calls return the same executor.
    if (!m_executor)
        m_executor = std::make_unique<CPassiveCmdExecutor>(this);
    return m_executor.get();
}

int CPassiveGObj::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    const t_cmd_table_row* row = list ? FindPassiveCmd(list->GetCommandName(index)) : nullptr;
    if (!row)
        return CBaseModel::PrepareCommand(list, index, log);
    CBaseObject* out = log ? log : this;
    // Ids 0 and 1 take no parameters, ids 2 to 4 the six of ReadFollowParams.
    const int32_t wanted = row->id <= PC_STOP ? 0 : 6;
    if (list->GetParamCount(index) != wanted)
        return ReportBadCmdCount(out, list, index);
    if (!wanted)
        return 1;
    t_follow_request request;
    if (!ReadFollowParams(list, index, &request))
        return ReportBadCmdType(out, list, index);
    if (IsSceneTrajectory(this, request.trajectory))
        return 1;
    out->Error("Error: Trajectory '%s' referenced in command list '%s':'%s', in command '%s' at line %d, "
               "doesn't exists",
               request.trajectory ? request.trajectory : "", list->GetOwnerName() ? list->GetOwnerName() : "",
               list->GetName() ? list->GetName() : "", row->name, index + 1);
    return 0;
}

ICmdExecutor* CPassiveGObj::CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                              int32_t* wait)
{
    if (!FindPassiveCmd(command))
        return CBaseModel::CreateCmdExecutor(command, list, index, state, wait);
    int32_t id = -1, waits = 0;
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    *state = 0;
    // The name is in the table, so FindCommand has made m_executor by now.
    m_executor->SetWaitFlag(wait);
    return executor;
}

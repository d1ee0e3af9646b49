// The car's command table, parameter checks, executor, script functions and
// factory.
#include "gameobjects/vehicles/car.h"
#include "gameobjects/vehicles/car_cmds.h"

#include "foundation/cmdlist/cmd_list.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/cmd_table.h"
#include "gameobjects/object/game_object_factory.h"

#include <iterator>

namespace {

// Lets command lists and scripts drive the car by name. Both routes end in the same CCar methods:
// scripts through the Export functions, lists through a table that maps a name to an id. For a
// list, PrepareCommand checks the parameters, CreateCmdExecutor hands out the executor, and Step
// carries out the command. A car has one executor for all its commands, so Step looks the command
// up from the list each time instead of remembering it.
[[maybe_unused]] const int g_car_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CCar>(game, "game_car"); });

enum ECarCmd : int32_t { CC_DRIVE_PATH = 0, CC_DRIVE_MANUAL = 1, CC_STOP = 2 };

// "SetVelocity" carries the id of "StopDriving": it stops the car.
t_cmd_table_row g_car_cmd_rows[] = {
    {CC_DRIVE_PATH, "DrivePath", CCmdTable::kWaits},
    {CC_DRIVE_MANUAL, "DriveManual", 0},
    {CC_STOP, "StopDriving", 0},
    {CC_STOP, "SetVelocity", 0},
};
CCmdTable g_car_cmds(g_car_cmd_rows, int32_t(std::size(g_car_cmd_rows)));

const t_cmd_table_row* FindCarCmd(const char* name) { return name ? g_car_cmds.Find(name) : nullptr; }

struct t_drive_path_params {
    const char* path = nullptr;
    float a = 0.0f, b = 0.0f;
    int32_t flags = 0;
};

// "DrivePath"'s four parameters (a string, a float, a flag, a float) → 1 when each has its kind.
int ReadDrivePathParams(CCmdList* list, int32_t index, t_drive_path_params* out)
{
    // The count comes first, so indexes 0 to 3 exist when they are read. A failure part way can
    // leave the output half filled, so it may be used only after a 1.
    return list->GetParamCount(index) == 4 && list->GetParamString(index, 0, &out->path) && out->path &&
           list->GetParamFloat(index, 1, &out->a) && list->GetParamInt(index, 2, &out->flags) &&
           list->GetParamFloat(index, 3, &out->b);
}

CCar* CarOf(CScriptObject* object) { return static_cast<CCar*>(object); }

int ExportDrivePath(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = "DrivePath";
    // The answer stays 0 when a parameter has the wrong kind; the checks stop at the first
    // mismatch.
    result->value.i = 0;
    if (ScriptParamIs(object, params, 0, SV_STRING, name) && ScriptParamIs(object, params, 1, SV_FLOAT, name) &&
        ScriptParamIs(object, params, 2, SV_BOOL, name) && ScriptParamIs(object, params, 3, SV_FLOAT, name))
        result->value.i = CarOf(object)->DrivePath(params->values[0].value.s, params->values[1].value.f,
                                                   params->values[2].value.i, params->values[3].value.f);
    return 1;
}

int ExportDriveManual(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = CarOf(object)->DriveManual();
    return 1;
}

int ExportStopDriving(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = CarOf(object)->StopDriving();
    return 1;
}

}  // namespace

int CCarCmdExecutor::Step(t_cmd_step& step)
{
    const t_cmd_table_row* row = step.list ? FindCarCmd(step.list->GetCommandName(step.index)) : nullptr;
    int finished = 1;
    if (row && row->id == CC_DRIVE_PATH) {
        // State 1 marks a DrivePath not yet started. The first step clears it and starts the
        // drive; later steps see 0 and just poll, since a second DrivePath call would end the
        // drive and start it over.
        if (step.context->state == 1) {
            step.context->state = 0;
            t_drive_path_params params;
            if (ReadDrivePathParams(step.list, step.index, &params))
                m_car->DrivePath(params.path, params.a, params.flags, params.b);
        }
        finished = m_car->IsDrivingDone();
    } else if (row && row->id == CC_DRIVE_MANUAL) {
        m_car->DriveManual();
    } else if (row) {
        m_car->StopDriving();
    }
    // The wait flag is the answer inverted: a DrivePath still under way returns 0 and leaves 1
    // there.
    if (m_wait)
        *m_wait = finished ? 0 : 1;
    return finished;
}

void CCar::RegisterCarExports()
{
    RegisterExportFunc("DrivePath", ExportDrivePath, SV_BOOL, SV_STRING, SV_FLOAT, SV_BOOL, SV_FLOAT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("DriveManual", ExportDriveManual, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("StopDriving", ExportStopDriving, SV_BOOL, SV_PARAMS_FIXED);
}

ICmdExecutor* CCar::FindCommand(const char* name, int32_t* id, int32_t* waits)
{
    const t_cmd_table_row* row = FindCarCmd(name);
    if (!row)
        return CBaseModel::FindCommand(name, id, waits);
    *id = row->id;
    *waits = (row->flags & CCmdTable::kWaits) ? 1 : 0;
    // Made at first need and then reused; the car owns it, so callers must not delete it.
    if (!m_executor)
        m_executor = std::make_unique<CCarCmdExecutor>(this);
    return m_executor.get();
}

int CCar::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    const t_cmd_table_row* row = list ? FindCarCmd(list->GetCommandName(index)) : nullptr;
    if (!row)
        return CBaseModel::PrepareCommand(list, index, log);
    t_drive_path_params params;
    // DrivePath is the one command whose parameters are checked; the others pass without a look at
    // theirs. The message counts from 1, so index 0 is reported as command 1.
    if (row->id != CC_DRIVE_PATH || ReadDrivePathParams(list, index, &params))
        return 1;
    (log ? log : this)->Error("Car '%s': cmd list '%s' cmd number '%d' - wrong number/syntax of parameters",
                              GetName(), list->GetName() ? list->GetName() : "", index + 1);
    return 0;
}

ICmdExecutor* CCar::CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                      int32_t* wait)
{
    if (!FindCarCmd(command))
        return CBaseModel::CreateCmdExecutor(command, list, index, state, wait);
    int32_t id = -1, waits = 0;
    // The early return above means the name is in the car's table, so this call makes sure
    // m_executor exists before it is used below.
    ICmdExecutor* executor = FindCommand(command, &id, &waits);
    *state = 0;
    m_executor->SetWaitFlag(wait);
    return executor;
}

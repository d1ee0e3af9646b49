// The script functions every simulation object exports.
#include "core/simulation/sim_object.h"

#include "core/core_imports.h"
#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/values/string_table.h"

namespace {

// The cast is unchecked, so the functions below may be registered only on objects that really are
// CSimObject; RegisterSimExports keeps to this by being a member of that class.
CSimObject* Sim(CScriptObject* object) { return static_cast<CSimObject*>(object); }

int ExportRand(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.f = Sim(object)->Rand();
    return 1;
}

int ExportUniform(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.f = Sim(object)->Uniform(params->values[0].value.f, params->values[1].value.f);
    return 1;
}

int ExportGetId(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // A missing scene object is asserted, then tested again below, so that if the assertion
    // returns the script still gets a null string.
    CBaseObject* scene_object = Sim(object)->GetSceneObject();
    if (!scene_object)
        AssertFailed("kernel/scene/simulation/sim_object", __LINE__);
    const char* name = scene_object ? scene_object->GetSceneObjectName() : nullptr;
    // An object with an empty name answers null just like one without a name, so scripts see a
    // single form of "no id".
    result->value.s = name && *name ? name : nullptr;
    return 1;
}

int ExportGetTime(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // This is the object's own current time, whereas WaitUntil compares against the game's clock.
    result->value.f = object->GetCurrentTime();
    return 1;
}

// Does not block: it tells whether the game time has reached the given absolute time, so the
// script has to ask again until it has. With 12.5 it gives 0 at 12.4 and 1 from 12.5 on; without a
// game it stays 0.
int ExportWaitUntil(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameIface* game = QueryCoreIface<CGameIface>(Sim(object)->GetGame());
    result->value.i = game && game->GetGameTime() >= params->values[0].value.f ? 1 : 0;
    return 1;
}

int ExportResetFSMTransitions(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    Sim(object)->ResetFSMTransitions();
    result->value.i = 1;
    return 1;
}

int ExportGetAnnotationStr(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Set before the checks so that the failing return also leaves a defined value.
    result->value.s = nullptr;
    CEngineCore* core = Sim(object)->GetCore();
    CStringTable* table = core ? core->GetStringTable() : nullptr;
    // The count is tested first because the type tests read both parameter slots.
    if (params->count < 2 || params->values[0].type != SV_STRING || params->values[1].type != SV_STRING || !table)
        return 0;
    result->value.s = table->GetAnnotation(params->values[0].value.s, params->values[1].value.s);
    return 1;
}

int ExportExecCmdList(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CSimObject* sim = Sim(object);
    auto* scene_object = QueryCoreIface<CSceneObjectIface>(sim->GetSceneObject());
    CEntity* entity = scene_object ? scene_object->GetEntity() : nullptr;
    CCmdList* list = entity ? entity->CreateCmdList(params->values[0].value.s) : nullptr;
    // Gives 0 when any step of the chain is missing (scene object, entity or list) and also when
    // the object does not accept the list.
    result->value.i = list && sim->SetCmdList(list) ? 1 : 0;
    return 1;
}

int ExportScheduleSFuncCall(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // A call that does not fit still counts as executed and answers false, unlike
    // GetAnnotationStr, which returns 0. The name must be a non-null string and the second value a
    // float.
    const bool fits = params->count >= 2 && params->values[0].type == SV_STRING && params->values[0].value.s &&
                      params->values[1].type == SV_FLOAT;
    result->value.i = fits ? Sim(object)->ScheduleSFuncCall(params->values[0].value.s, params->values[1].value.f) : 0;
    return 1;
}

}  // namespace

// Each list gives the result type, then the parameter types, and ends with SV_PARAMS_FIXED:
// Uniform returns a float and takes two. Keep it in step with the function, since several exports
// read their parameters without checking count or type.
void CSimObject::RegisterSimExports()
{
    RegisterExportFunc("Rand", ExportRand, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("Uniform", ExportUniform, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("GetId", ExportGetId, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("GetTime", ExportGetTime, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("WaitUntil", ExportWaitUntil, SV_BOOL, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("ResetFSMTransitions", ExportResetFSMTransitions, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("GetAnnotationStr", ExportGetAnnotationStr, SV_STRING, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ExecCmdList", ExportExecCmdList, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ScheduleSFuncCall", ExportScheduleSFuncCall, SV_BOOL, SV_STRING, SV_FLOAT, SV_PARAMS_FIXED);
}

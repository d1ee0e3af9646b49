// CCustomGame: the script functions of the game flow.
#include "gameplay/custom_game.h"

namespace {

CCustomGame* Game(CScriptObject* object) { return dynamic_cast<CCustomGame*>(object); }

// Parameter index as a number (an int or a float, converted; 0 when the call ends before it) → 1;
// else the bad-parameter report → 0.
int NumberParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                int32_t* out)
{
    *out = 0;
    if (index >= params->count)
        return 1;
    if (params->values[index].type == SV_INT) {
        *out = params->values[index].value.i;
        return 1;
    }
    if (!ScriptParamIs(object, params, index, SV_FLOAT, function))
        return 0;
    *out = int32_t(params->values[index].value.f);
    return 1;
}

// "LoadMission" (string scene, optional number chapter, optional number level): the mission loads on
// the next frame.
int ExportLoadMission(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    int32_t chapter = 0;
    int32_t level = 0;
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_STRING, "LoadMission") ||
        !NumberParam(object, params, 1, "LoadMission", &chapter) || !NumberParam(object, params, 2, "LoadMission", &level))
        return 1;
    Game(object)->RequestLoadMission(params->values[0].value.s, chapter, level);
    result->value.i = 1;
    return 1;
}

// A script function without parameters that makes one request of the game → true.
template <void (CCustomGame::*Request)()>
int ExportFlowRequest(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = Game(object) ? 1 : 0;
    if (Game(object))
        (Game(object)->*Request)();
    return 1;
}

// "EnforcedMapLoad" (number map): the map goes to the UI script once the level has ended.
int ExportEnforcedMapLoad(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    int32_t map = 0;
    if (!Game(object) || params->count < 1 || !NumberParam(object, params, 0, "EnforcedMapLoad", &map))
        return 1;
    Game(object)->RequestEnforcedMapLoad(map);
    result->value.i = 1;
    return 1;
}

// "SetPerLevelDifficulty" (number factor): scales the difficulty tables until set again.
int ExportSetPerLevelDifficulty(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    if (!Game(object) || params->count < 1)
        return 1;
    const CScriptValue& value = params->values[0];
    if (value.type != SV_INT && !ScriptParamIs(object, params, 0, SV_FLOAT, "SetPerLevelDifficulty"))
        return 1;
    Game(object)->SetPerLevelDifficulty(value.type == SV_INT ? float(value.value.i) : value.value.f);
    result->value.i = 1;
    return 1;
}

// "AutoSave": the auto save is written during the next update → whether it was accepted.
int ExportAutoSave(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = Game(object) ? Game(object)->GetProfile()->RequestSave(-1, 0, 1) : 0;
    return 1;
}

}  // namespace

void CCustomGame::RegisterCustomScriptFunctions()
{
    RegisterExportFunc("LoadMission", ExportLoadMission, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("ExitMission", ExportFlowRequest<&CCustomGame::RequestExitMission>, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("MissionComplete", ExportFlowRequest<&CCustomGame::RequestMissionComplete>, SV_BOOL,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("EnforcedMapLoad", ExportEnforcedMapLoad, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("SetPerLevelDifficulty", ExportSetPerLevelDifficulty, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("ScheduleCredits", ExportFlowRequest<&CCustomGame::ScheduleCredits>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc("ScheduleEpilog", ExportFlowRequest<&CCustomGame::ScheduleEpilog>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc("AutoSave", ExportAutoSave, SV_BOOL, SV_PARAMS_VARIADIC);
}

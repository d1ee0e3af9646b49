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

// "ExitMission": the mission ends on the next frame.
int ExportExitMission(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = 0;
    if (!Game(object))
        return 1;
    Game(object)->RequestExitMission();
    result->value.i = 1;
    return 1;
}

}  // namespace

void CCustomGame::RegisterCustomScriptFunctions()
{
    RegisterExportFunc("LoadMission", ExportLoadMission, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("ExitMission", ExportExitMission, SV_BOOL, SV_PARAMS_FIXED);
}

// CGameBase: the script functions the game registers.
#include "game/base/game_base.h"

namespace {

// Gives null when the script object is null or not a CGameBase. The exports test that before they
// touch the game, so a call from another kind of object ends early.
CGameBase* Game(CScriptObject* object) { return dynamic_cast<CGameBase*>(object); }

// The string, string and three floats of "SpawnPrefab" and "CloneObject" → 1 when they fit.
int PlacementParams(CScriptObject* object, t_script_params* params, const char* function, Vec3* position)
{
    // Both strings are checked before the floats. The caller's position is written only once all
    // five parameters have passed, so a failed check leaves it unchanged.
    if (!ScriptParamIs(object, params, 0, SV_STRING, function) || !ScriptParamIs(object, params, 1, SV_STRING, function))
        return 0;
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
        // The floats follow the two strings: i = 0 reads parameter 2 and i = 2 reads parameter 4.
        if (!ScriptParamIs(object, params, 2 + i, SV_FLOAT, function))
            return 0;
        xyz[i] = params->values[2 + i].value.f;
    }
    *position = Vec3(xyz[0], xyz[1], xyz[2]);
    return 1;
}

// The return value says whether the call was well formed, while the outcome goes into result. A
// prefab that cannot be created therefore still returns 1.
int ExportSpawnPrefab(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    Vec3 position;
    if (!Game(object) || !PlacementParams(object, params, "SpawnPrefab", &position))
        return 0;
    const char* name = Game(object)->SpawnPrefab(params->values[0].value.s, params->values[1].value.s, position);
    // SpawnPrefab gives null on failure; the script gets an empty string instead, so its string
    // result is not a null pointer.
    result->value.s = name ? name : "";
    return 1;
}

int ExportCloneObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    Vec3 position;
    if (!Game(object) || !PlacementParams(object, params, "CloneObject", &position))
        return 0;
    // Takes the same five parameters as SpawnPrefab, but the first string names an object already
    // in the scene rather than a prefab.
    const char* name = Game(object)->CloneObject(params->values[0].value.s, params->values[1].value.s, position);
    result->value.s = name ? name : "";
    return 1;
}

int ExportKillObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_STRING, "KillObject"))
        return 0;
    CBaseObject* scene_object = Game(object)->FindSceneObject(params->values[0].value.s);
    // A name that matches no object gives a result of 0, yet the call itself still counts as
    // valid.
    result->value.i = scene_object ? Game(object)->DeleteObject(scene_object, 1) : 0;
    return 1;
}

int ExportBroadcastGameEvent(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_INT, "BroadcastGameEvent"))
        return 0;
    CGameObjectEvent event;
    // Only the event type comes from the script; no other field is filled in here.
    event.type = params->values[0].value.i;
    Game(object)->BroadcastGameEvent(&event);
    // Fixed at 1: it says that the event was sent, not that an object reacted to it.
    result->value.i = 1;
    return 1;
}

int ExportSetLinkInfo(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_STRING, "SetLinkInfo"))
        return 0;
    float matrix[12];
    for (int i = 0; i < 12; ++i) {
        // The twelve matrix values sit behind the name, so i = 0 reads parameter 1 and i = 11
        // reads parameter 12. One wrong type ends the call before the stored matrix is touched.
        if (!ScriptParamIs(object, params, 1 + i, SV_FLOAT, "SetLinkInfo"))
            return 0;
        matrix[i] = params->values[1 + i].value.f;
    }
    // The local array is enough, because SetLinkInfo copies the twelve floats into its own map
    // entry.
    result->value.i = Game(object)->SetLinkInfo(params->values[0].value.s, matrix);
    return 1;
}

int ExportFreezeObjectsById(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_BOOL, "FreezeObjectsById") ||
        !ScriptParamIs(object, params, 1, SV_STRING, "FreezeObjectsById"))
        return 0;
    // The bool is read through the integer member. Mode 0 matches the pattern against scene object
    // names, not second names.
    result->value.i = Game(object)->FreezeObjects(params->values[0].value.i, params->values[1].value.s, 0);
    return 1;
}

int ExportScriptProcessGameObjects(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_STRING, "ScriptProcessGameObjects"))
        return 0;
    // The game is passed as the caller too, so the function name is looked up in the game's own
    // script. A result of 0 means that no such function was found.
    result->value.i = Game(object)->ScriptProcessGameObjects(Game(object), params->values[0].value.s);
    return 1;
}

// Works like the walk over game objects, but goes through the objects listed by the scene and
// hands the script function a name without a handle.
int ExportScriptProcessSceneObjects(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_STRING, "ScriptProcessSceneObjects"))
        return 0;
    result->value.i = Game(object)->ScriptProcessSceneObjects(Game(object), params->values[0].value.s);
    return 1;
}

int ExportGetTime(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Set before the checks because a bad parameter also returns 1 here; the script then reads
    // 0.0.
    result->value.f = 0.0f;
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_BOOL, "GetTime"))
        return 1;
    // True selects GetTime(), false GetRealTime().
    result->value.f = params->values[0].value.i ? Game(object)->GetTime() : Game(object)->GetRealTime();
    return 1;
}

}  // namespace

void CGameBase::RegisterScriptFunctions()
{
    // After the function come the result type and then the parameter types, closed by
    // SV_PARAMS_FIXED. The order must match the indices that the export checks: here a string
    // result, two strings and three floats.
    RegisterExportFunc("SpawnPrefab", ExportSpawnPrefab, SV_STRING, SV_STRING, SV_STRING, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("CloneObject", ExportCloneObject, SV_STRING, SV_STRING, SV_STRING, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("KillObject", ExportKillObject, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("BroadcastGameEvent", ExportBroadcastGameEvent, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
    // One bool result, the name and twelve floats, as the loop in ExportSetLinkInfo expects.
    RegisterExportFunc("SetLinkInfo", ExportSetLinkInfo, SV_BOOL, SV_STRING, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("FreezeObjectsById", ExportFreezeObjectsById, SV_BOOL, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("ScriptProcessGameObjects", ExportScriptProcessGameObjects, SV_BOOL, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("ScriptProcessSceneObjects", ExportScriptProcessSceneObjects, SV_BOOL, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("GetTime", ExportGetTime, SV_FLOAT, SV_BOOL, SV_PARAMS_FIXED);
}

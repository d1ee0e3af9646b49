// CClientGame: the script functions the client game registers.
#include "game/client/client_game.h"

#include "core/server/engine_core.h"
#include "core/shell/shell.h"
#include "sound/system/sound_system.h"

namespace {

// Gives null for a null object or one of another class. The functions below rely on this check
// before they touch the game.
CClientGame* Game(CScriptObject* object) { return dynamic_cast<CClientGame*>(object); }

int ExportKillOneShotSounds(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CClientGame* game = Game(object);
    CEngineCore* core = game ? game->GetCore() : nullptr;
    // Each missing link, be it game, core or sound system, just skips the release; the script
    // still gets 1.
    if (auto* sound = core ? dynamic_cast<CSoundSystem*>(core->GetSoundSystem()) : nullptr)
        sound->ReleaseOneShots();
    result->value.i = 1;
    return 1;
}

int ExportDisableRendering(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // A wrong object or argument returns 0 and leaves the result as it was. The short-circuit
    // keeps the type check from running on a foreign object.
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_BOOL, "DisableRendering"))
        return 0;
    Game(object)->SetRenderingDisabled(params->values[0].value.i != 0);
    result->value.i = 1;
    return 1;
}

int ExportShowSplash(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Cleared first, so the early returns below leave a defined result for the script.
    result->value.i = 0;
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_STRING, "ShowSplash"))
        return 0;
    // Arguments 1 to 3 are the fade-in, hold and fade-out times, and each must be a float because
    // the union is read as f below.
    for (int32_t i = 1; i < 4; ++i)
        if (!ScriptParamIs(object, params, i, SV_FLOAT, "ShowSplash"))
            return 0;
    const CScriptValue* values = params->values;
    // The two -1 values select the full-screen rectangle. The call blocks until the splash ends,
    // and the script gets 1 after Escape or when all times are zero, 0 when it played out or there
    // is no device.
    result->value.i = Game(object)->ShowSplash(values[0].value.s, values[1].value.f, values[2].value.f,
                                               values[3].value.f, -1, -1);
    return 1;
}

int ExportDisableCursorRendering(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_BOOL, "DisableCursorRendering"))
        return 0;
    // Any nonzero script value is reduced to exactly 1.
    Game(object)->DisableCursorRendering(params->values[0].value.i != 0 ? 1 : 0);
    result->value.i = 1;
    return 1;
}

int ExportPause(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_BOOL, "Pause"))
        return 0;
    Game(object)->Pause(params->values[0].value.i != 0);
    result->value.i = 1;
    return 1;
}

int ExportIsPaused(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // A foreign object reads as not paused and the call still counts as handled, unlike the
    // setters above.
    result->value.i = Game(object) ? Game(object)->IsPaused() : 0;
    return 1;
}

int ExportExecuteAlias(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    if (!Game(object) || !ScriptParamIs(object, params, 0, SV_STRING, "ExecuteAlias"))
        return 0;
    CEngineCore* core = Game(object)->GetCore();
    // Without a core or a shell the result is 0, but the function still returns 1, since its
    // arguments were valid.
    CShell* shell = core ? core->GetShell() : nullptr;
    // The alias is one command line of its own: the text is not a format.
    result->value.i = shell ? shell->ExecuteCommand("%s", params->values[0].value.s) : 0;
    return 1;
}

int ExportQuit(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    // A foreign object is ignored, yet the script still receives 1.
    if (Game(object))
        Game(object)->Quit();
    result->value.i = 1;
    return 1;
}

}  // namespace

void CClientGame::RegisterClientScriptFunctions()
{
    // The first type is the result's, the next ones are the parameters in order, and
    // SV_PARAMS_FIXED closes the list. Each list must agree with the ScriptParamIs checks in its
    // function: here one string and three floats, returning a bool.
    RegisterExportFunc("ShowSplash", ExportShowSplash, SV_BOOL, SV_STRING, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("KillOneShotSounds", ExportKillOneShotSounds, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("DisableRendering", ExportDisableRendering, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("DisableCursorRendering", ExportDisableCursorRendering, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("Pause", ExportPause, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("IsPaused", ExportIsPaused, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("ExecuteAlias", ExportExecuteAlias, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("Quit", ExportQuit, SV_BOOL, SV_PARAMS_FIXED);
}

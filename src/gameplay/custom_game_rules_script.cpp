// CCustomGame: the script functions of the rules state: credits and epilog
// (for the UI's scripts), on-screen timers and counters, bullet time, screen
// flashes and the dead camera (for the level scripts). Each checks its
// parameters in order and reports the first of the wrong kind.
#include "gameplay/custom_game.h"

#include "foundation/strings/crc32.h"

namespace {

// Gives null for an object that is not a CCustomGame, and for a null object, which ExportRules
// turns into a false result.
CCustomGame* RulesGame(CScriptObject* object) { return dynamic_cast<CCustomGame*>(object); }

// A number parameter's value (an int converted).
float RulesNumber(const CScriptValue& value) { return value.type == SV_INT ? float(value.value.i) : value.value.f; }

// Checks the parameters against the kinds, one letter each ('s' string, 'b' bool, 'n' an int or a
// float) → 1; else the report for the first that differs (or is missing) → 0.
int RulesParams(CScriptObject* object, const t_script_params* params, const char* kinds, const char* function)
{
    // The letters drive the loop, so parameters given beyond the last letter are neither checked
    // nor reported.
    for (int32_t i = 0; kinds[i]; ++i) {
        // An int is let through for 'n' here, because the check below knows one kind per letter.
        // The count is tested first so that a missing parameter is not read past the end of the
        // values.
        if (kinds[i] == 'n' && i < params->count && params->values[i].type == SV_INT)
            continue;
        // 'n' ends up as SV_FLOAT, so a string given for a number is reported against float,
        // although an int would have passed.
        const int32_t kind = kinds[i] == 's' ? SV_STRING : kinds[i] == 'b' ? SV_BOOL : SV_FLOAT;
        // The first mismatch ends the check, so a call with several wrong parameters is reported
        // for the earliest one only.
        if (!ScriptParamIs(object, params, i, kind, function))
            return 0;
    }
    return 1;
}

// The handler of a script function with the parameter kinds: the game's operation runs on checked
// parameters → true; false after a report (or outside the rules game).
template <const char* Name, const char* Kinds, void (*Run)(CCustomGame*, const CScriptValue*, int32_t)>
int ExportRules(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // False is set before anything can fail, so the early return below needs no result of its own.
    // The script reads success from this value, as the function returns 1 either way.
    result->value.i = 0;
    CCustomGame* game = RulesGame(object);
    // The game is tested first: on another kind of object the parameters are not looked at and
    // nothing is reported.
    if (!game || !RulesParams(object, params, Kinds, Name))
        return 1;
    // The Run functions index the values without testing the count. Each index they use must
    // therefore have a letter in Kinds, or be guarded by the count as in RunBeginDeadCamera.
    Run(game, params->values, params->count);
    result->value.i = 1;
    return 1;
}

// The names and parameter kinds of the functions (template arguments need linkage).
constexpr char kRulesNoParams[] = "";
// Each name array serves twice, as the name registered with the scripts and as the one passed to
// the parameter check for its reports, so the two cannot drift apart.
constexpr char kRulesPrepareCredits[] = "PrepareCredits";
constexpr char kRulesRenderCredits[] = "RenderCredits";
constexpr char kRulesRenderEpilog[] = "RenderEpilog";
constexpr char kRulesRunOnScreenTimer[] = "RunOnScreenTimer";
constexpr char kRulesResetOnScreenTimer[] = "ResetOnScreenTimer";
constexpr char kRulesAddBulletTimeValue[] = "AddBulletTimeValue";
constexpr char kRulesFlashbang[] = "Flashbang";
constexpr char kRulesRunOnScreenCounter[] = "RunOnScreenCounter";
constexpr char kRulesResetOnScreenCounter[] = "ResetOnScreenCounter";
constexpr char kRulesAddOnScreenCounter[] = "AddOnScreenCounter";
constexpr char kRulesRunOnScreenBodyCounter[] = "RunOnScreenBodyCounter";
constexpr char kRulesResetOnScreenBodyCounter[] = "ResetOnScreenBodyCounter";
constexpr char kRulesBeginDeadCamera[] = "BeginDeadCamera";
constexpr char kRulesStopDeadCamera[] = "StopDeadCamera";
constexpr char kRulesFlashbangIgnorePause[] = "FlashbangIgnorePause";
// Timers and counters share this list. The position of a letter is the index used in
// RunOnScreenTimer and RunOnScreenCounter, so a change here has to be made in both.
constexpr char kRulesTimerParams[] = "sbnsb";  // name, count up, duration or target, type, show
constexpr char kRulesNameParam[] = "s";
constexpr char kRulesNumberParam[] = "n";
// Red, green and blue come first, then the three numbers RunFlashbang hands on unchanged.
constexpr char kRulesFlashParams[] = "nnnnnn";
constexpr char kRulesNameNumberParams[] = "sn";
constexpr char kRulesBodyParams[] = "bnb";

void RunPrepareCredits(CCustomGame* game, const CScriptValue*, int32_t) { game->PrepareCredits(); }
void RunRenderCredits(CCustomGame* game, const CScriptValue*, int32_t) { game->RenderCredits(); }
void RunRenderEpilog(CCustomGame* game, const CScriptValue*, int32_t) { game->RenderEpilog(); }

void RunOnScreenTimer(CCustomGame* game, const CScriptValue* values, int32_t)
{
    // The script's order is not the game's: the type, fourth in the script, goes second here,
    // ahead of the count-up flag and the duration.
    game->AddScreenTimer(values[0].value.s, values[3].value.s, values[1].value.i, RulesNumber(values[2]),
                         values[4].value.i);
}

void RunResetOnScreenTimer(CCustomGame* game, const CScriptValue* values, int32_t)
{
    // Timers are keyed by the NameCrc of their name, so the string is hashed here instead of being
    // passed on.
    game->RemoveTimer(NameCrc(values[0].value.s));
}

void RunAddBulletTimeValue(CCustomGame* game, const CScriptValue* values, int32_t)
{
    // The number is a change, not a new level: with 3.0 in reserve, a parameter of 2 sets 5.0 and
    // one of -1 sets 2.0.
    game->SetBulletTimeReserve(game->GetBulletTimeReserve() + RulesNumber(values[0]));
}

void RunFlashbang(CCustomGame* game, const CScriptValue* values, int32_t)
{
    // Packs the channels as 0xRRGGBB: 255, 128, 0 gives 16711680 + 32768 + 0 = 0xFF8000. Fractions
    // are cut, so 127.9 counts as 127. The parts are added without a mask, so each must lie in 0
    // to 255 to stay within its own byte.
    const uint32_t colour = uint32_t(int32_t(RulesNumber(values[0]))) * 65536u +
                            uint32_t(int32_t(RulesNumber(values[1]))) * 256u + uint32_t(int32_t(RulesNumber(values[2])));
    // The 1.0f and the closing 0 are fixed; a script can choose only the colour and the three
    // numbers after it.
    game->StartScreenPlane(colour, 1.0f, RulesNumber(values[3]), RulesNumber(values[4]), RulesNumber(values[5]), 0);
}

void RunOnScreenCounter(CCustomGame* game, const CScriptValue* values, int32_t)
{
    // Same parameter order as the timer, but the number is a whole target: 9.7 becomes 9. It goes
    // through int32_t first because converting a negative float straight to unsigned is undefined.
    game->AddScreenCounter(values[0].value.s, values[3].value.s, values[1].value.i,
                           uint32_t(int32_t(RulesNumber(values[2]))), values[4].value.i);
}

void RunResetOnScreenCounter(CCustomGame* game, const CScriptValue* values, int32_t)
{
    game->RemoveCounter(NameCrc(values[0].value.s));
}

void RunAddOnScreenCounter(CCustomGame* game, const CScriptValue* values, int32_t)
{
    // Unlike the reset, this passes the name itself, not its hash. The amount keeps its sign and
    // loses its fraction, so -1.5 is passed as -1.
    game->AddToCounter(values[0].value.s, int32_t(RulesNumber(values[1])));
}

void RunOnScreenBodyCounter(CCustomGame* game, const CScriptValue* values, int32_t)
{
    // The body counter takes neither a name nor a type, so its three values keep the script's
    // order.
    game->RunBodyCounter(values[0].value.i, uint32_t(int32_t(RulesNumber(values[1]))), values[2].value.i);
}

void RunResetOnScreenBodyCounter(CCustomGame* game, const CScriptValue*, int32_t) { game->RemoveBodyCounter(); }

// A string (not used), then the duration when exactly two parameters are given and the second is
// a number; else 5 s.
void RunBeginDeadCamera(CCustomGame* game, const CScriptValue* values, int32_t count)
{
    // The duration is optional, so it cannot have a letter in the kinds, where a missing parameter
    // is an error. The count is tested before values[1] is read. A second parameter of another
    // kind, or a third parameter, gives the default without a report.
    const bool timed = count == 2 && (values[1].type == SV_INT || values[1].type == SV_FLOAT);
    game->BeginDeadCamera(timed ? RulesNumber(values[1]) : 5.0f);
}

void RunStopDeadCamera(CCustomGame* game, const CScriptValue*, int32_t) { game->StopDeadCamera(); }
void RunFlashbangIgnorePause(CCustomGame* game, const CScriptValue*, int32_t) { game->SetScreenPlaneIgnorePause(); }

}  // namespace

// Binds each script name to its own instance of ExportRules, which carries the name, the kinds and
// the operation as template arguments. A new function needs a name array, a kinds array and a Run
// function, then an entry here.
void CCustomGame::RegisterRulesScriptFunctions()
{
    RegisterExportFunc(kRulesPrepareCredits, ExportRules<kRulesPrepareCredits, kRulesNoParams, RunPrepareCredits>, SV_BOOL,
                       SV_PARAMS_FIXED);
    RegisterExportFunc(kRulesRenderCredits, ExportRules<kRulesRenderCredits, kRulesNoParams, RunRenderCredits>, SV_BOOL,
                       SV_PARAMS_FIXED);
    RegisterExportFunc(kRulesRenderEpilog, ExportRules<kRulesRenderEpilog, kRulesNoParams, RunRenderEpilog>, SV_BOOL,
                       SV_PARAMS_FIXED);
    RegisterExportFunc(kRulesRunOnScreenTimer, ExportRules<kRulesRunOnScreenTimer, kRulesTimerParams, RunOnScreenTimer>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesResetOnScreenTimer, ExportRules<kRulesResetOnScreenTimer, kRulesNameParam, RunResetOnScreenTimer>,
                       SV_BOOL, SV_PARAMS_VARIADIC);
    // The only entry that also lists a parameter kind when registering. It says SV_FLOAT, while
    // the handler's own 'n' check accepts an int as well.
    RegisterExportFunc(kRulesAddBulletTimeValue, ExportRules<kRulesAddBulletTimeValue, kRulesNumberParam, RunAddBulletTimeValue>,
                       SV_BOOL, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc(kRulesFlashbang, ExportRules<kRulesFlashbang, kRulesFlashParams, RunFlashbang>, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesRunOnScreenCounter, ExportRules<kRulesRunOnScreenCounter, kRulesTimerParams, RunOnScreenCounter>,
                       SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesResetOnScreenCounter,
                       ExportRules<kRulesResetOnScreenCounter, kRulesNameParam, RunResetOnScreenCounter>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesAddOnScreenCounter, ExportRules<kRulesAddOnScreenCounter, kRulesNameNumberParams, RunAddOnScreenCounter>,
                       SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesRunOnScreenBodyCounter,
                       ExportRules<kRulesRunOnScreenBodyCounter, kRulesBodyParams, RunOnScreenBodyCounter>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesResetOnScreenBodyCounter,
                       ExportRules<kRulesResetOnScreenBodyCounter, kRulesNoParams, RunResetOnScreenBodyCounter>, SV_BOOL,
                       SV_PARAMS_FIXED);
    // Only the leading string is checked by the handler; a duration after it reaches
    // RunBeginDeadCamera through the count.
    RegisterExportFunc(kRulesBeginDeadCamera, ExportRules<kRulesBeginDeadCamera, kRulesNameParam, RunBeginDeadCamera>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesStopDeadCamera, ExportRules<kRulesStopDeadCamera, kRulesNoParams, RunStopDeadCamera>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
    RegisterExportFunc(kRulesFlashbangIgnorePause,
                       ExportRules<kRulesFlashbangIgnorePause, kRulesNoParams, RunFlashbangIgnorePause>, SV_BOOL,
                       SV_PARAMS_VARIADIC);
}

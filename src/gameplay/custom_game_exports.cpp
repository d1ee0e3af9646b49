// CCustomGame: the 42 script functions through which level scripts drive the
// rules game (game flow, HUD, timers and counters, bullet time, screen flashes,
// the dead camera) and the UI's scripts drive credits, epilog, saves and
// controls. One table in registration order names each function with its
// declared kinds and the kinds its handler checks; one reader checks them in
// order and reports the first of the wrong kind, after which the function
// answers false (null for GetKeyStrForAction) and does nothing else.
#include "gameplay/custom_game.h"

#include "core/server/engine_core.h"
#include "foundation/strings/crc32.h"
#include "gameplay/hud/custom_hud.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <array>
#include <utility>

namespace {

// The parameters of one call of a script function, read in order. Kinds are one letter each:
// 's' a string, 'b' a bool, 'n' a number (an int or a float, converted); kinds after '|' are
// optional and checked only when given.
class CExportArgs {
public:
    CExportArgs(CScriptObject* object, const t_script_params* params, const char* function)
        : m_object(object), m_params(params), m_function(function)
    {
    }

    // Parameter index is of the kind → true; else the bad-parameter report for the index → false.
    bool Check(int32_t index, char kind) const
    {
        if (Is(index, kind))
            return true;
        m_object->Error("Error: Script function \"%s\" - bad param %d type", m_function, index);
        return false;
    }
    // Every kind in order → true; false after the report of the first that differs or is missing.
    bool CheckAll(const char* kinds) const
    {
        int32_t index = 0;
        bool optional = false;
        for (const char* kind = kinds; *kind; ++kind) {
            if (*kind == '|') {
                optional = true;
                continue;
            }
            if (optional && index >= Count())
                return true;
            if (!Check(index++, *kind))
                return false;
        }
        return true;
    }
    // Parameter index is of the kind (no report).
    bool Is(int32_t index, char kind) const
    {
        if (index < 0 || index >= Count())
            return false;
        const int32_t type = m_params->values[index].type;
        switch (kind) {
        case 's': return type == SV_STRING;
        case 'b': return type == SV_BOOL;
        case 'n': return type == SV_INT || type == SV_FLOAT;
        default: return false;
        }
    }
    int32_t Count() const { return m_params->count; }
    const char* Text(int32_t index) const { return m_params->values[index].value.s; }
    int Bool(int32_t index) const { return m_params->values[index].value.i != 0; }
    float Number(int32_t index) const
    {
        const CScriptValue& value = m_params->values[index];
        return value.type == SV_INT ? float(value.value.i) : value.value.f;
    }
    // A number truncated toward zero; 0 for a parameter not given.
    int32_t Int(int32_t index) const
    {
        if (index >= Count())
            return 0;
        const CScriptValue& value = m_params->values[index];
        return value.type == SV_INT ? value.value.i : int32_t(value.value.f);
    }

private:
    CScriptObject* m_object;
    const t_script_params* m_params;
    const char* m_function;
};

// What a function does with checked parameters; the result starts as true (an empty string or 0
// for the functions declared with those results).
using ExportRun = void (*)(CCustomGame& game, const CExportArgs& args, CScriptValue* result);

struct t_export_row {
    const char* name;
    int32_t result;    // the declared result kind
    int32_t declared;  // the one declared parameter kind, or SV_NONE
    int32_t end;       // SV_PARAMS_FIXED, or SV_PARAMS_VARIADIC for "open" functions
    const char* kinds; // what the handler checks
    ExportRun run;
};

constexpr int32_t kFixed = SV_PARAMS_FIXED;
constexpr int32_t kOpen = SV_PARAMS_VARIADIC;

// "WriteLocation": each of the first three parameters that is a string is the next line; the first
// number among them is the duration and ends the lines; else a fourth parameter that is a number
// is; else 5 s.
void RunWriteLocation(CCustomGame& game, const CExportArgs& args, CScriptValue*)
{
    const char* lines[3] = {};
    int32_t line = 0;
    float duration = 5.0f;
    bool timed = false;
    for (int32_t i = 0; i < 3 && i < args.Count() && !timed; ++i) {
        if (args.Is(i, 's'))
            lines[line++] = args.Text(i);
        else if ((timed = args.Is(i, 'n')))
            duration = args.Number(i);
    }
    if (!timed && args.Is(3, 'n'))
        duration = args.Number(3);
    game.GetHUD()->WriteLocation(lines[0], lines[1], lines[2], duration);
}

// "ActivateBossHealthbar" (bool on, number id; with on: string icon type, optional string name):
// the bar of the current scene's object of that id; a missing object changes nothing.
void RunActivateBossHealthbar(CCustomGame& game, const CExportArgs& args, CScriptValue* result)
{
    const int on = args.Bool(0);
    if (on && !args.Check(2, 's')) {
        *result = CScriptValue::Bool(0);
        return;
    }
    auto* scene = dynamic_cast<CScene*>(game.GetCore() ? game.GetCore()->GetScene() : nullptr);
    CSceneObject* placed = scene ? scene->FindObjectById(uint32_t(args.Int(1))) : nullptr;
    CGameSimObjectIface* boss = placed ? placed->GetGameObject() : nullptr;
    if (!boss)
        return;
    const char* name = on && args.Count() == 4 && args.Is(3, 's') ? args.Text(3) : nullptr;
    game.GetHUD()->SetBossHealthBar(on, boss, on ? NameCrc(args.Text(2)) : 0, name);
}

// "DefineRelationship" (side a, side b, kind, minimum, flag, value, maximum): the AI scene's record.
void RunDefineRelationship(CCustomGame& game, const CExportArgs& args, CScriptValue*)
{
    if (CCustomAIScene* ai = game.GetAIScene())
        ai->SetRelationship(args.Int(0), args.Int(1), args.Int(2), args.Number(3), args.Number(6), args.Bool(4),
                            args.Number(5));
}

uint32_t FlashColour(const CExportArgs& args)
{
    return uint32_t(args.Int(0)) * 65536u + uint32_t(args.Int(1)) * 256u + uint32_t(args.Int(2));
}

void WriteObjective(CCustomGame& game, const CExportArgs& args, int32_t status)
{
    game.GetHUD()->WriteObjective(args.Text(0), args.Number(1), status);
}

// The 42 functions in registration order.
constexpr t_export_row kExportRows[] = {
    {"LoadMission", SV_BOOL, SV_NONE, kOpen, "s|nn",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         // Chapter and level may be left out (0): the menus load a scene by its name alone.
         game.RequestLoadMission(args.Text(0), args.Int(1), args.Int(2));
     }},
    {"ExitMission", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.RequestExitMission(); }},
    {"AutoSave", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.GetProfile()->RequestSave(-1, 0, 1); }},
    {"MissionComplete", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.RequestMissionComplete(); }},
    {"PrepareCredits", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.PrepareCredits(); }},
    {"RenderCredits", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.RenderCredits(); }},
    {"RenderEpilog", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.RenderEpilog(); }},
    {"LoadGame", SV_BOOL, SV_STRING, kFixed, "s",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.LoadGameState(args.Text(0)); }},
    {"GrabScreen", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.GrabScreen(); }},
    {"RegisterMaxChapter", SV_BOOL, SV_INT, kFixed, "n",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.GetProfile()->SetMaxChapter(args.Int(0)); }},
    {"GetMaxAccessibleChapter", SV_INT, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue* result) {
         *result = CScriptValue::Int(game.GetProfile()->GetMaxChapter());
     }},
    {"DefineRelationship", SV_BOOL, SV_NONE, kOpen, "nnnnbnn", RunDefineRelationship},
    {"RunOnScreenTimer", SV_BOOL, SV_NONE, kOpen, "sbnsb",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         game.AddScreenTimer(args.Text(0), args.Text(3), args.Bool(1), args.Number(2), args.Bool(4));
     }},
    {"ResetOnScreenTimer", SV_BOOL, SV_NONE, kOpen, "s",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.RemoveTimer(NameCrc(args.Text(0))); }},
    {"AddBulletTimeValue", SV_BOOL, SV_FLOAT, kFixed, "n",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         game.SetBulletTimeReserve(game.GetBulletTimeReserve() + args.Number(0));
     }},
    {"Flashbang", SV_BOOL, SV_NONE, kOpen, "nnnnnn",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         game.StartScreenPlane(FlashColour(args), 1.0f, args.Number(3), args.Number(4), args.Number(5), 0);
     }},
    {"ClearSubtitles", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.GetHUD()->ClearSubtitles(); }},
    {"ActivateBossHealthbar", SV_BOOL, SV_NONE, kOpen, "bn", RunActivateBossHealthbar},
    {"RunOnScreenCounter", SV_BOOL, SV_NONE, kOpen, "sbnsb",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         game.AddScreenCounter(args.Text(0), args.Text(3), args.Bool(1), uint32_t(args.Int(2)), args.Bool(4));
     }},
    {"ResetOnScreenCounter", SV_BOOL, SV_NONE, kOpen, "s",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.RemoveCounter(NameCrc(args.Text(0))); }},
    {"AddOnScreenCounter", SV_BOOL, SV_NONE, kOpen, "sn",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.AddToCounter(args.Text(0), args.Int(1)); }},
    {"RunOnScreenBodyCounter", SV_BOOL, SV_NONE, kOpen, "bnb",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         game.RunBodyCounter(args.Bool(0), uint32_t(args.Int(1)), args.Bool(2));
     }},
    {"ResetOnScreenBodyCounter", SV_BOOL, SV_NONE, kFixed, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.RemoveBodyCounter(); }},
    {"WriteNewObjective", SV_BOOL, SV_NONE, kOpen, "sn",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { WriteObjective(game, args, 1); }},
    {"WriteCompleteObjective", SV_BOOL, SV_NONE, kOpen, "sn",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { WriteObjective(game, args, 2); }},
    {"WriteFailedObjective", SV_BOOL, SV_NONE, kOpen, "sn",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { WriteObjective(game, args, 3); }},
    {"WriteLocation", SV_BOOL, SV_NONE, kOpen, "", RunWriteLocation},
    {"ShowHUD", SV_BOOL, SV_NONE, kOpen, "b",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.GetHUD()->Show(args.Bool(0)); }},
    {"RestartHUD", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.GetHUD()->Reset(); }},
    {"ShowFPS", SV_BOOL, SV_NONE, kOpen, "b",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.GetHUD()->ShowFPS(args.Bool(0)); }},
    {"BeginDeadCamera", SV_BOOL, SV_NONE, kOpen, "s",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         // The text is not used; exactly two parameters with a number second give the duration.
         game.BeginDeadCamera(args.Count() == 2 && args.Is(1, 'n') ? args.Number(1) : 5.0f);
     }},
    {"StopDeadCamera", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.StopDeadCamera(); }},
    {"EnforcedMapLoad", SV_BOOL, SV_INT, kFixed, "n",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.RequestEnforcedMapLoad(args.Int(0)); }},
    {"GetKeyStrForAction", SV_STRING, SV_NONE, kOpen, "n",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue* result) {
         // A string-table key the profile keeps (not copied).
         *result = CScriptValue::String(game.GetProfile()->GetKeyNameForAction(args.Int(0)));
     }},
    {"SetActionCodeButton", SV_BOOL, SV_NONE, kOpen, "nn",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) {
         game.GetProfile()->SetActionButton(args.Int(0), args.Int(1));
         game.HandBindingsToInput();
     }},
    {"ResetControlsSettings", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) {
         game.GetProfile()->ResetBindings();
         game.HandBindingsToInput();
     }},
    {"SaveProfile", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.GetProfile()->SaveProfile(); }},
    {"PlayVSound", SV_BOOL, SV_NONE, kOpen, "s",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.PlayGameSound(args.Text(0)); }},
    {"SetPerLevelDifficulty", SV_BOOL, SV_NONE, kOpen, "n",
     [](CCustomGame& game, const CExportArgs& args, CScriptValue*) { game.SetPerLevelDifficulty(args.Number(0)); }},
    {"ScheduleCredits", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.ScheduleCredits(); }},
    {"ScheduleEpilog", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.ScheduleEpilog(); }},
    {"FlashbangIgnorePause", SV_BOOL, SV_NONE, kOpen, "",
     [](CCustomGame& game, const CExportArgs&, CScriptValue*) { game.SetScreenPlaneIgnorePause(); }},
};
static_assert(std::size(kExportRows) == 42, "the rules game exports 42 functions");

// The handler of row R: the kinds checked, then the row's work on the rules game.
template <size_t R>
int ExportRow(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const t_export_row& row = kExportRows[R];
    *result = row.result == SV_STRING ? CScriptValue::String(nullptr)
              : row.result == SV_INT  ? CScriptValue::Int(0)
                                      : CScriptValue::Bool(0);
    auto* game = dynamic_cast<CCustomGame*>(object);
    const CExportArgs args(object, params, row.name);
    if (!game || !args.CheckAll(row.kinds))
        return 1;
    if (row.result == SV_BOOL)
        *result = CScriptValue::Bool(1);
    row.run(*game, args, result);
    return 1;
}

template <size_t... R>
constexpr std::array<ScriptExportHandler, sizeof...(R)> ExportHandlers(std::index_sequence<R...>)
{
    return {&ExportRow<R>...};
}

constexpr auto kExportHandlers = ExportHandlers(std::make_index_sequence<std::size(kExportRows)>());

}  // namespace

void CCustomGame::RegisterScriptFunctions()
{
    for (size_t i = 0; i < std::size(kExportRows); ++i) {
        const t_export_row& row = kExportRows[i];
        if (row.declared == SV_NONE)
            RegisterExportFunc(row.name, kExportHandlers[i], row.result, row.end);
        else
            RegisterExportFunc(row.name, kExportHandlers[i], row.result, row.declared, row.end);
    }
}

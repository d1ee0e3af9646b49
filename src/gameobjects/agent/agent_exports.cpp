// The agent's eight script functions and its command entry ("Say", "Shout").
#include "gameobjects/agent/agent.h"

#include "foundation/ntuple/ntuple.h"

namespace {

// The cast is unchecked, so these functions are valid just for objects that really are a CAgent;
// RegisterAgentExports below registers them from that class.
CAgent* AgentOf(CScriptObject* object) { return static_cast<CAgent*>(object); }

// A coordinate parameter: a float, an int converted, any other kind 0.
float AgentCoordinate(const t_script_params* params, int32_t index)
{
    // A missing argument counts as 0, so SetupMoveTo(1, 2) asks for the target (1, 2, 0).
    if (index >= params->count)
        return 0.0f;
    const CScriptValue& value = params->values[index];
    return value.type == SV_FLOAT ? value.value.f : value.type == SV_INT ? float(value.value.i) : 0.0f;
}

int ExportSetupMoveTo(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CAgent::MoveRequest request;
    request.target = Vec3(AgentCoordinate(params, 0), AgentCoordinate(params, 1), AgentCoordinate(params, 2));
    result->value.i = AgentOf(object)->SetupMoveTo(request);
    return 1;
}

int ExportEnableSteerObj(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = AgentOf(object)->EnableSteerObj(params->count > 0 ? params->values[0].value.i : 0);
    return 1;
}

int ExportIsLocomotionFinished(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = AgentOf(object)->IsLocomotionFinished();
    return 1;
}

int ExportTerminateMoveTo(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = AgentOf(object)->TerminateMoveTo();
    return 1;
}

int ExportSetFacialAnim(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 1;
    return 1;
}

// A script names no direction: the action runs along the agent's forward direction.
int ExportStartManoeuvre(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The answer is 0 until the agent gives its own, so a missing or non-integer index still
    // leaves a defined result.
    result->value.i = 0;
    if (params->count > 0 && params->values[0].type == SV_INT) {
        CAgent* agent = AgentOf(object);
        Vec3 forward;
        agent->GetForwardDir(&forward);
        // StartManoeuvre copies four floats out of this array, so it needs the fourth one although
        // the direction is built from the first three.
        const float dir[4] = {forward.x, forward.y, forward.z, 0.0f};
        // Indices outside 0..3 need no check here: ManoeuvreAction turns them into action 0, which
        // StartManoeuvre refuses with 0.
        result->value.i = agent->StartManoeuvre(params->values[0].value.i, dir, 0);
    }
    return 1;
}

int ExportSay(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.i = 0;
    // Both types are tested before the values are read, because the string and the integer are
    // members of the same value and the wrong one would be garbage.
    if (params->count >= 2 && params->values[0].type == SV_STRING && params->values[1].type == SV_INT)
        result->value.i = AgentOf(object)->Say(params->values[0].value.s, params->values[1].value.i) ? 1 : 0;
    return 1;
}

int ExportIsSpeaking(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = AgentOf(object)->IsSpeaking() ? 1 : 0;
    return 1;
}

}  // namespace

void CAgent::RegisterAgentExports()
{
    // The type after the function is the result's, then come the parameters' types, and
    // SV_PARAMS_FIXED ends the list, so it has to stay last.
    RegisterExportFunc("SetupMoveTo", ExportSetupMoveTo, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("EnableSteerObj", ExportEnableSteerObj, SV_BOOL, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("IsLocomotionFinished", ExportIsLocomotionFinished, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("TerminateMoveTo", ExportTerminateMoveTo, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("SetFacialAnim", ExportSetFacialAnim, SV_BOOL, SV_STRING, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("StartManoeuvre", ExportStartManoeuvre, SV_BOOL, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("Say", ExportSay, SV_BOOL, SV_STRING, SV_INT, SV_PARAMS_FIXED);
    RegisterExportFunc("IsSpeaking", ExportIsSpeaking, SV_BOOL, SV_PARAMS_FIXED);
}

bool CAgent::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    const char* text = nullptr;
    // The tests run from left to right: sizes come before the elements are read, and text is
    // tested after GetString has filled it. A "Say" without a text fails here and goes on to the
    // base class.
    if (path.GetSize() >= 1 && (path.IsString(0, "Say") || path.IsString(0, "Shout")) && args.GetSize() >= 1 &&
        args.GetString(0, &text) && text) {
        Say(text, path.IsString(0, "Shout") ? 1 : 0);
        // The result is optional for the caller, so it is written just when it has room. It
        // reports that the command was taken, not what Say answered.
        if (result.GetSize() >= 1)
            result.SetBool(0, 1);
        return true;
    }
    return CAgentWalkerDummy::CVarCall(path, args, result);
}

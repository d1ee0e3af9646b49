// The passive object's script functions "PO_FollowTrajectory" (variadic),
// "PO_StopFollowTrajectory" and "PO_ContinueFollowTrajectory".
#include "gameobjects/vehicles/passive_obj.h"

namespace {

// Lets scripts start, stop and continue a passive object's trajectory following. Each handler
// casts the calling object to CPassiveGObj, does its work through that class's public methods and
// returns 1 itself; success or failure goes to the script in the result value. The start handler
// is variadic, so it checks its own parameters before it builds a request.
constexpr const char* kFollowName = "PO_FollowTrajectory";

CPassiveGObj* PassiveOf(CScriptObject* object) { return static_cast<CPassiveGObj*>(object); }

// An int (or bool) parameter, a float truncated → 1; else the bad-parameter error → 0.
int PassiveIntParam(CScriptObject* object, const t_script_params* params, int32_t index, int32_t* out)
{
    const int32_t type = params->values[index].type;
    // A bool is read from the same integer field as an int.
    if (type == SV_INT || type == SV_BOOL) {
        *out = params->values[index].value.i;
        return 1;
    }
    if (!ScriptParamIs(object, params, index, SV_FLOAT, kFollowName))
        return 0;
    *out = int32_t(params->values[index].value.f);
    // The conversion cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
    return 1;
}

int ExportPOFollowTrajectory(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CPassiveGObj* passive = PassiveOf(object);
    // Set first, so that the early returns below report 0 to the script.
    result->value.i = 0;
    if (params->count < 6) {
        passive->Error("Follow trajectory - bad count of params");
        return 1;
    }
    CPassiveGObj::t_follow_request request;
    int32_t cycle = 0;
    // The checks run left to right and stop at the first bad parameter. The seventh, the cycle
    // type, is optional and is looked at only when it was passed.
    if (!ScriptParamIs(object, params, 0, SV_STRING, kFollowName) ||
        !PassiveIntParam(object, params, 1, &request.start_key) ||
        !PassiveIntParam(object, params, 2, &request.end_key) ||
        !ScriptFloatParam(object, params, 3, kFollowName, &request.velocity) ||
        !ScriptFloatParam(object, params, 4, kFollowName, &request.acceleration) ||
        !PassiveIntParam(object, params, 5, &request.interpolate_rotation) ||
        (params->count > 6 && !PassiveIntParam(object, params, 6, &cycle)))
        return 1;
    // Read only now that parameter 0 is known to be a string.
    request.trajectory = params->values[0].value.s;
    // With exactly seven parameters, a last value of 1 loops and 2 goes back and forth; 0, 3 or a
    // different count runs the trajectory once.
    const bool cycles =
        params->count == 7 && (cycle == CPassiveGObj::CYCLE_LOOP || cycle == CPassiveGObj::CYCLE_PING_PONG);
    result->value.i = passive->FollowTrajectoryRequest(request, cycles ? uint32_t(cycle) : CPassiveGObj::CYCLE_ONCE);
    return 1;
}

int ExportPOStopFollowTrajectory(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    PassiveOf(object)->StopFollowing();
    // The script gets 1 even if the object was not following.
    result->value.i = 1;
    return 1;
}

int ExportPOContinueFollowTrajectory(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    PassiveOf(object)->ContinueFollowing();
    result->value.i = 1;
    return 1;
}

}  // namespace

void CPassiveGObj::RegisterPassiveExports()
{
    // Variadic from the first parameter: the handler checks the count and each kind itself.
    RegisterExportFunc("PO_FollowTrajectory", ExportPOFollowTrajectory, SV_BOOL, SV_PARAMS_VARIADIC);
    RegisterExportFunc("PO_StopFollowTrajectory", ExportPOStopFollowTrajectory, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("PO_ContinueFollowTrajectory", ExportPOContinueFollowTrajectory, SV_BOOL, SV_PARAMS_FIXED);
}

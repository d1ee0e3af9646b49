// CGameCameraMgr: the script functions the camera manager registers.
#include "game/camera/cam_3rd_person.h"
#include "game/client/ext/camera_mgr.h"

namespace {

// Null for a script object of another type; the callers test for this before they use the manager.
CGameCameraMgr* Mgr(CScriptObject* object) { return dynamic_cast<CGameCameraMgr*>(object); }

// Reads the value unchecked, so callers first confirm the index and type with ScriptParamIs.
const char* Text(const t_script_params* params, int32_t index) { return params->values[index].value.s; }

// A zoom parameter: float or int, any other type 1.0.
float ZoomParam(const t_script_params* params, int32_t index)
{
    if (index >= params->count)
        return 1.0f;
    const CScriptValue& value = params->values[index];
    return value.type == SV_FLOAT ? value.value.f : value.type == SV_INT ? float(value.value.i) : 1.0f;
}

int ExportSetCameraPos(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // The C++ return value says whether the call was accepted, and result carries the manager's
    // answer. When this returns 0, result has not been written.
    if (!Mgr(object) || !ScriptParamIs(object, params, 0, SV_STRING, "SetCameraPos"))
        return 0;
    result->value.i = Mgr(object)->SetCameraPos(Text(params, 0));
    return 1;
}

int ExportPushStaticCamCtrl(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    if (!Mgr(object))
        return 0;
    result->value.i = Mgr(object)->PushStaticCamCtrl();
    return 1;
}

int ExportPushLookFromCamCtrl(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Mgr(object) || !ScriptParamIs(object, params, 0, SV_STRING, "PushLookFromCamCtrl") ||
        !ScriptParamIs(object, params, 1, SV_STRING, "PushLookFromCamCtrl"))
        return 0;
    result->value.i = Mgr(object)->PushLookFromCamCtrl(Text(params, 0), Text(params, 1));
    return 1;
}

int ExportPushFollowCamCtrl(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Mgr(object) || !ScriptParamIs(object, params, 0, SV_STRING, "PushFollowCamCtrl") ||
        !ScriptParamIs(object, params, 1, SV_STRING, "PushFollowCamCtrl"))
        return 0;
    result->value.i = Mgr(object)->PushFollowCamCtrl(Text(params, 0), Text(params, 1));
    return 1;
}

int ExportPushScriptedCamCtrl(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameCameraMgr* mgr = Mgr(object);
    // Three strings are required: the camera script, the name of the object to notify and the name
    // of that object's function. The manager is tested inside the loop, ahead of the parameter
    // check.
    for (int32_t i = 0; i < 3; ++i) {
        if (!mgr || !ScriptParamIs(object, params, i, SV_STRING, "PushScriptedCamCtrl"))
            return 0;
    }
    // The object is looked up by name now, not when the camera finishes. A null object does not
    // stop the push; the camera then finishes without calling a function.
    mgr->SetNotifyTarget(mgr->GetGame()->FindGameObject(Text(params, 1)), Text(params, 2));
    result->value.i = mgr->PushScriptedCamCtrl(Text(params, 0));
    return 1;
}

int ExportPush3RDPersonCamCtrl(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameCameraMgr* mgr = Mgr(object);
    if (!mgr || !ScriptParamIs(object, params, 0, SV_STRING, "Push3RDPersonCamCtrl"))
        return 0;
    result->value.i = 0;
    CGameSimObjectIface* target = mgr->GetGame()->FindGameObject(Text(params, 0));
    // The target is found before the push, so an unknown name leaves the stacks alone and answers
    // 0. SetTarget follows the push because the push resets the controller.
    if (target && mgr->Push3RDPersonCamCtrl()) {
        mgr->Get3RDPersonCamera()->SetTarget(target);
        result->value.i = 1;
    }
    return 1;
}

int ExportPushCloseUpCamCtrl(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    static const char* const kName = "PushCloseUpCamCtrl";
    CGameCameraMgr* mgr = Mgr(object);
    // A failed check here still returns 1, with 0 as the script's answer, so result has to be set
    // before the first check.
    result->value.i = 0;
    if (!mgr || !ScriptParamIs(object, params, 0, SV_STRING, kName) || !ScriptParamIs(object, params, 1, SV_STRING, kName))
        return 1;
    float values[10];
    // Parameters 2 to 9 fill values[0] to values[7]: the point's x, y and z, then vs, ta, vc, dd
    // and the stop distance. Parameter 7, for example, lands in values[5] and is passed as vc. The
    // bool at 10 is read straight from params, so the rolls at 11 and 12 go to values[8] and
    // values[9].
    for (int32_t i = 0; i < 8; ++i) {
        if (!ScriptFloatParam(object, params, 2 + i, kName, &values[i]))
            return 1;
    }
    if (!ScriptParamIs(object, params, 10, SV_BOOL, kName) || !ScriptFloatParam(object, params, 11, kName, &values[8]) ||
        !ScriptFloatParam(object, params, 12, kName, &values[9]))
        return 1;
    result->value.i = mgr->PushCloseUpCamCtrl(Text(params, 0), Text(params, 1), Vec3(values[0], values[1], values[2]),
                                              values[3], values[4], values[5], values[6], values[7],
                                              params->values[10].value.i, values[8], values[9]);
    return 1;
}

int ExportPopCamCtrl(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    if (!Mgr(object))
        return 0;
    // An answer of 0 means that the manager had no push of its own left to undo.
    result->value.i = Mgr(object)->PopCamCtrl();
    return 1;
}

int ExportSetZoom(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    if (!Mgr(object))
        return 0;
    // Types are not checked here, since ZoomParam turns a missing or unsuitable value into 1.0. A
    // call without parameters therefore moves the zoom to 1.0 over one second.
    result->value.i = Mgr(object)->SetZoom(ZoomParam(params, 0), ZoomParam(params, 1));
    return 1;
}

int ExportSetScreenAspect(CScriptObject*, t_script_params*, CScriptValue* result)
{
    result->value.i = 0;
    return 1;
}

}  // namespace

void CGameCameraMgr::RegisterScriptFunctions()
{
    // After the function come the result type, the parameter types in order and the closing
    // SV_PARAMS_FIXED. The types must agree with the indexes the function reads:
    // ExportPushCloseUpCamCtrl, for instance, takes two strings, eight floats, a bool and two
    // floats at indexes 0 to 12.
    RegisterExportFunc("SetCameraPos", ExportSetCameraPos, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("PushStaticCamCtrl", ExportPushStaticCamCtrl, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("PushLookFromCamCtrl", ExportPushLookFromCamCtrl, SV_BOOL, SV_STRING, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("PushScriptedCamCtrl", ExportPushScriptedCamCtrl, SV_BOOL, SV_STRING, SV_STRING, SV_STRING,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("Push3RDPersonCamCtrl", ExportPush3RDPersonCamCtrl, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("PushFollowCamCtrl", ExportPushFollowCamCtrl, SV_BOOL, SV_STRING, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("PushCloseUpCamCtrl", ExportPushCloseUpCamCtrl, SV_BOOL, SV_STRING, SV_STRING, SV_FLOAT,
                       SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_BOOL, SV_FLOAT, SV_FLOAT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("PopCamCtrl", ExportPopCamCtrl, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("SetZoom", ExportSetZoom, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("SetScreenAspect", ExportSetScreenAspect, SV_BOOL, SV_FLOAT, SV_PARAMS_FIXED);
}

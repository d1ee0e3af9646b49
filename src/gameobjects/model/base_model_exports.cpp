// The ten script functions of base models. Numeric parameters take ints or
// floats; any other kind is the shared bad-parameter error and result 0.
#include "gameobjects/model/base_model.h"

#include "scene/object/scene_object.h"

namespace {

// Lets scripts move, place and animate a base model. RegisterBaseModelExports ties script names to
// the Export functions, which unpack their parameters, call a CBaseModel method or place the scene
// object, and leave the outcome in result->value.i. They return 1 even after a bad parameter, so
// failure shows in the result, not in the return value. Movement takes two stages: a Setup
// function stores the motion in the model, then MoveTo or FollowTrajectory advances it by one step
// per call. The cast here is unchecked and relies on the exports being registered by a CBaseModel.
CBaseModel* ModelOf(CScriptObject* object) { return static_cast<CBaseModel*>(object); }

// Parameters first .. first + count - 1 as floats → 1 when every one was numeric.
int ModelFloatParams(CScriptObject* object, const t_script_params* params, int32_t first, int32_t count,
                     const char* name, float* out)
{
    // Stops at the first parameter that fails, which leaves the later entries of out unset;
    // callers read the array only after a return of 1.
    for (int32_t i = 0; i < count; ++i)
        if (!ScriptFloatParam(object, params, first + i, name, &out[i]))
            return 0;
    return 1;
}

// An int or bool parameter as an int, a float truncated → 1; else the bad-parameter error → 0.
int ModelIntParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* name,
                  int32_t* out)
{
    // The count is tested before values is indexed, since a script may pass fewer parameters. Ints
    // and bools are both read from value.i.
    if (index < params->count && (params->values[index].type == SV_INT || params->values[index].type == SV_BOOL)) {
        *out = params->values[index].value.i;
        return 1;
    }
    // Missing parameters end up here as well as wrong kinds. A float is cut toward zero, so 2.9
    // gives 2 and -2.9 gives -2.
    if (!ScriptParamIs(object, params, index, SV_FLOAT, name))
        return 0;
    *out = int32_t(params->values[index].value.f);
    return 1;
}

int ExportSetupMoveToTarget(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = "SetupMoveToTarget";
    const char* id = nullptr;
    float v[3];
    int32_t rotate = 0;
    // Set before any parameter is read: the && chain below stops at the first bad one and leaves
    // this 0 as the result.
    result->value.i = 0;
    if (ScriptTextParam(object, params, 0, name, &id) && ModelFloatParams(object, params, 1, 3, name, v) &&
        ModelIntParam(object, params, 4, name, &rotate))
        result->value.i = ModelOf(object)->SetupMoveToTarget(id, v[0], v[1], v[2], rotate);
    return 1;
}

// SetupMoveToPosition and SetupMoveToRelative: a vector and three floats.
using MoveSetup = int (CBaseModel::*)(const Vec3&, float, float, float);
// Parameters 0 to 2 form the vector and 3 to 5 go to the member function that setup points at. The
// two methods read the floats differently: the last one is the acceleration for
// SetupMoveToPosition but the speed limit for SetupMoveToRelative.
int SetupMoveFromParams(CScriptObject* object, t_script_params* params, CScriptValue* result, const char* name,
                        MoveSetup setup)
{
    float v[6];
    result->value.i = ModelFloatParams(object, params, 0, 6, name, v)
                          ? (ModelOf(object)->*setup)(Vec3(v[0], v[1], v[2]), v[3], v[4], v[5])
                          : 0;
    return 1;
}

int ExportSetupMoveToPosition(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return SetupMoveFromParams(object, params, result, "SetupMoveToPosition", &CBaseModel::SetupMoveToPosition);
}

int ExportSetupMoveToRelative(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return SetupMoveFromParams(object, params, result, "SetupMoveToRelative", &CBaseModel::SetupMoveToRelative);
}

int ExportSetupFollowTrajectory(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = "SetupFollowTrajectory";
    const char* trajectory = nullptr;
    int32_t start = 0, end = 0, orient = 0;
    float v[2];
    result->value.i = 0;
    // Read in script order: name, start key, end key, two floats, orient flag. The indexes must
    // agree with the type list given at registration.
    if (ScriptTextParam(object, params, 0, name, &trajectory) && ModelIntParam(object, params, 1, name, &start) &&
        ModelIntParam(object, params, 2, name, &end) && ModelFloatParams(object, params, 3, 2, name, v) &&
        ModelIntParam(object, params, 5, name, &orient))
        result->value.i = ModelOf(object)->SetupFollowTrajectory(trajectory, start, end, v[0], v[1], orient);
    return 1;
}

// The result stays 0 while the model is under way, including the call that lands it on the target,
// and is 1 from the next call on. A script repeats the call until it gets 1.
int ExportMoveTo(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = ModelOf(object)->MoveTo();
    return 1;
}

// Follows the same protocol as MoveTo; the result is also 0 when the trajectory can't be reached.
int ExportFollowTrajectory(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    result->value.i = ModelOf(object)->FollowTrajectory();
    return 1;
}

// SetPos (keep_rotation 1) and SetPosResetRotation (0).
int PlaceModel(CScriptObject* object, t_script_params* params, CScriptValue* result, const char* name,
               int keep_rotation)
{
    float v[3];
    result->value.i = 0;
    CSceneObject* placed = ModelOf(object)->GetSceneObj();
    // Parameters are checked first, so a bad one is reported even for a model without a scene
    // object.
    if (!ModelFloatParams(object, params, 0, 3, name, v) || !placed)
        return 1;
    Matrix44 matrix = ModelOf(object)->GetWorldMatrix();
    // Has to precede SetTranslation, because the identity would wipe out the new position too.
    if (!keep_rotation)
        matrix.SetIdentity();
    matrix.SetTranslation(Vec3(v[0], v[1], v[2]));
    placed->SetLocalTransformUpdateLinks(matrix, 1);
    result->value.i = 1;
    return 1;
}

int ExportSetPos(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return PlaceModel(object, params, result, "SetPos", 1);
}

int ExportSetPosResetRotation(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    return PlaceModel(object, params, result, "SetPosResetRotation", 0);
}

int ExportSetPosByID(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CBaseModel* model = ModelOf(object);
    const char* id = nullptr;
    result->value.i = 0;
    if (!ScriptTextParam(object, params, 0, "SetPosByID", &id))
        return 1;
    // An empty ID is only logged, while an ID that matches nothing is raised as an error below;
    // both leave the result 0.
    if (!id || !*id) {
        model->Log("SetPosByID(): no object ID specified !");
        return 1;
    }
    CSceneObject* found = model->FindSceneObject(id);
    // A model without a scene object of its own ends in this same error, as there is nothing to
    // place.
    if (!found || !model->GetSceneObj()) {
        model->Error("%.3f: \"%s\" : S_SetPosByID(): object \"%s\" not found", double(model->GetCurrentTime()),
                     model->GetName(), id);
        return 1;
    }
    // The whole transform is taken, so the model gets the object's rotation as well as its
    // position, unlike SetPos. It is a local copy, which placing the model can't alter.
    const Matrix44 matrix = found->GetWorldTM();
    model->GetSceneObj()->SetLocalTransformUpdateLinks(matrix, 1);
    result->value.i = 1;
    return 1;
}

int ExportPlayAnim(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* name = "PlayAnim";
    int32_t channel = 0, c = 0;
    const char* node = nullptr;
    float v[2];
    result->value.i = 0;
    // Parameter 4 is handed on as a plain int; whatever nonzero value PlayAnim returns becomes 1,
    // to suit the bool result.
    if (ModelIntParam(object, params, 0, name, &channel) && ScriptTextParam(object, params, 1, name, &node) &&
        ModelFloatParams(object, params, 2, 2, name, v) && ModelIntParam(object, params, 4, name, &c))
        result->value.i = ModelOf(object)->PlayAnim(channel, node, v[0], v[1], c) ? 1 : 0;
    return 1;
}

}  // namespace

// After the function come the result type and then the parameter types, closed by SV_PARAMS_FIXED;
// MoveTo, which reads no parameters, lists just its SV_BOOL result. A change to the indexes an
// export reads must be matched here.
void CBaseModel::RegisterBaseModelExports()
{
    RegisterExportFunc("SetupMoveToTarget", ExportSetupMoveToTarget, SV_BOOL, SV_STRING, SV_FLOAT, SV_FLOAT,
                       SV_FLOAT, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("SetupMoveToPosition", ExportSetupMoveToPosition, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("SetupMoveToRelative", ExportSetupMoveToRelative, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("SetupFollowTrajectory", ExportSetupFollowTrajectory, SV_BOOL, SV_STRING, SV_INT, SV_INT,
                       SV_FLOAT, SV_FLOAT, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("MoveTo", ExportMoveTo, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("FollowTrajectory", ExportFollowTrajectory, SV_BOOL, SV_PARAMS_FIXED);
    RegisterExportFunc("SetPos", ExportSetPos, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_FLOAT, SV_PARAMS_FIXED);
    RegisterExportFunc("SetPosByID", ExportSetPosByID, SV_BOOL, SV_STRING, SV_PARAMS_FIXED);
    RegisterExportFunc("SetPosResetRotation", ExportSetPosResetRotation, SV_BOOL, SV_FLOAT, SV_FLOAT, SV_FLOAT,
                       SV_PARAMS_FIXED);
    RegisterExportFunc("PlayAnim", ExportPlayAnim, SV_BOOL, SV_INT, SV_STRING, SV_FLOAT, SV_FLOAT, SV_INT,
                       SV_PARAMS_FIXED);
}

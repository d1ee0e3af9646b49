// The seven script functions the sensation part registers on its owner.
// Parameters are checked in order; a wrong kind is the shared bad-parameter
// error with the zero-based index and the listed result.
#include "gameplay/object/custom_object.h"

#include "anim/bone_access.h"
#include "gameobjects/model/base_model.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/active/custom_active_object.h"
#include "gameplay/ai/ai_scene_kinds.h"
#include "scene/object/scene_object.h"

namespace {

CGameObject* ExportOwner(CScriptObject* object) { return dynamic_cast<CGameObject*>(object); }

// The sensation part the functions work on: the one the game object answers, else an active
// object's own (an explosive keeps its part from the AI, yet its script sets the part's senses).
CCustomObject* OwnPart(CGameObject* owner)
{
    if (CCustomObject* part = CustomObjectOf(owner))
        return part;
    // dynamic_cast turns a null owner into null, so callers must be ready for a missing part.
    auto* active = dynamic_cast<CCustomActiveObject*>(owner);
    return active ? &active->Part() : nullptr;
}

// The optional text parameter of the index: null when absent → true; false with the error for
// another kind.
bool OptionalTextParam(CScriptObject* object, const t_script_params* params, int32_t index, const char* function,
                       const char** out)
{
    *out = nullptr;
    return index >= params->count || ScriptTextParam(object, params, index, function, out);
}

// A failed lookup is reported as a script error under the calling function's name, so callers just
// return their preset result. A null name is printed as empty text, because %s must not receive
// null.
CSceneObject* FindTarget(CGameObject* owner, const char* name, const char* function)
{
    CSceneObject* target = owner->FindSceneObject(name);
    if (!target)
        owner->Error("%s: Unknown target %s", function, name ? name : "");
    return target;
}

// The result is set to false first and turned true at the end, so each early return reports
// failure.
int ExportEnableSensation(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "EnableSensation";
    *result = CScriptValue::Bool(0);
    int32_t mask = 0;
    // A float mask is accepted as well and cut towards zero, so 5.9 becomes 5. The count is tested
    // first because values[0] is read before ScriptParamIs has checked it.
    if (params->count > 0 && params->values[0].type == SV_FLOAT)
        mask = int32_t(params->values[0].value.f);
    else if (ScriptParamIs(object, params, 0, SV_INT, function))
        mask = params->values[0].value.i;
    else
        return 1;
    if (!ScriptParamIs(object, params, 1, SV_BOOL, function))
        return 1;
    // An owner without a part changes nothing, yet the script still gets true: the result tells
    // that the parameters were valid.
    if (CCustomObject* part = OwnPart(ExportOwner(object)))
        part->SetSensationMask(uint32_t(mask), params->values[1].value.i != 0);
    *result = CScriptValue::Bool(1);
    return 1;
}

int ExportGetDistance(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "GetDistance";
    *result = CScriptValue::Float(CCustomObject::kUnknownDistance);
    const char* name = nullptr;
    CGameObject* owner = ExportOwner(object);
    // Without a part the function leaves before looking at its parameter, so the script gets
    // kUnknownDistance and no parameter error.
    CCustomObject* part = OwnPart(owner);
    if (!part || !ScriptTextParam(object, params, 0, function, &name))
        return 1;
    if (CSceneObject* target = FindTarget(owner, name, function))
        *result = CScriptValue::Float(part->GetDistanceTo(target));
    return 1;
}

// The offset is read only to check its kind; its text has no effect on the placement.
int ExportLinkToObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "LinkToObject";
    *result = CScriptValue::Bool(0);
    const char *name = nullptr, *bone = nullptr, *offset = nullptr;
    if (!ScriptTextParam(object, params, 0, function, &name) || !OptionalTextParam(object, params, 1, function, &bone) ||
        !OptionalTextParam(object, params, 2, function, &offset))
        return 1;
    CGameObject* owner = ExportOwner(object);
    CSceneObject* target = owner ? FindTarget(owner, name, function) : nullptr;
    CSceneObject* own = owner ? owner->GetSceneObj() : nullptr;
    // Linking is limited to agents and CCustomActiveObject kinds; other owners get false without
    // an error message.
    if (!target || !own || !(IsAgentObject(owner) || IsKindOfClass(owner->GetRTTI(), "CCustomActiveObject")))
        return 1;
    // The game keeps no named link offsets: every link starts at the identity.
    Matrix44 identity;
    identity.SetIdentity();
    // The local matrix is relative to the parent once attached, so clearing it drops the offset
    // the object had before the link.
    own->SetLocalTM(identity, 1);
    *result = CScriptValue::Bool(target->AddChild(own, bone) ? 1 : 0);
    return 1;
}

int ExportUnlinkFromObject(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    const char* function = "UnlinkFromObject";
    *result = CScriptValue::Bool(0);
    const char *name = nullptr, *bone = nullptr;
    if (!ScriptTextParam(object, params, 0, function, &name) || !OptionalTextParam(object, params, 1, function, &bone))
        return 1;
    CGameObject* owner = ExportOwner(object);
    CSceneObject* target = owner ? FindTarget(owner, name, function) : nullptr;
    CSceneObject* own = owner ? owner->GetSceneObj() : nullptr;
    if (!target || !own)
        return 1;
    // The place is taken in world space before the child is removed, as a detached object no
    // longer has a parent to be relative to. Without a bone it is the target's own matrix.
    Matrix44 place = target->GetWorldMatrix();
    if (bone) {
        auto* model = dynamic_cast<CBaseModel*>(target->GetBoundGameObject());
        CAnimObject* anim = model ? model->GetModelAnimObject() : nullptr;
        CBoneInterface link(anim);
        // Any failure to find the bone or its matrix returns before RemoveChild, so the link stays
        // as it was.
        if (!anim || !link.Bind(bone) || !link.GetBoneMatrix(target->GetWorldMatrix(), &place))
            return 1;
    }
    target->RemoveChild(own);
    // Other kinds of owner are detached too, but they are not moved to the computed place and the
    // result stays false.
    if (!IsAgentObject(owner) && !IsPlayerObject(owner))
        return 1;
    // With the parent gone, the world matrix can serve directly as the local one.
    own->SetLocalTM(place, 1);
    *result = CScriptValue::Bool(1);
    return 1;
}

// An owner without a part counts as live, in line with DeliverDamage, which also treats a missing
// part as alive.
int ExportIsLive(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CCustomObject* part = OwnPart(ExportOwner(object));
    *result = CScriptValue::Bool(!part || part->IsAlive() ? 1 : 0);
    return 1;
}

// A missing part reads as fighting, so true alone does not prove that the owner has a part in
// fight mode.
int ExportIsFighting(CScriptObject* object, t_script_params*, CScriptValue* result)
{
    CCustomObject* part = OwnPart(ExportOwner(object));
    *result = CScriptValue::Bool(!part || part->IsInFightMode() ? 1 : 0);
    return 1;
}

// Zero is returned when there is no part, no game object behind the handle or no relationship, so
// a script cannot tell these cases apart.
int ExportGetRelationship(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    *result = CScriptValue::Bool(0);
    if (!ScriptParamIs(object, params, 0, SV_HANDLE, "GetRelationship"))
        return 1;
    CCustomObject* part = OwnPart(ExportOwner(object));
    auto* base = static_cast<CBaseObject*>(params->values[0].value.handle);
    auto* other = dynamic_cast<CGameObject*>(base);
    // The handle may name a scene object; the game object bound to it is then used. A null handle
    // fails both casts and leaves other null.
    if (!other && base)
        other = dynamic_cast<CGameObject*>(base->GetBoundGameObject());
    t_ai_relationship relationship;
    // Only the integer is overwritten and the type stays bool, so the value can hold a
    // relationship kind other than 0 and 1.
    if (part && other && part->GetRelationshipTo(other, &relationship))
        result->value.i = relationship.kind;
    return 1;
}

}  // namespace

// The type after each function is its result, followed by the parameter kinds. LinkToObject and
// UnlinkFromObject have optional trailing parameters, so they are variadic and check their kinds
// themselves; a new optional parameter needs the same treatment.
void CCustomObject::RegisterExports()
{
    m_owner->RegisterExportFunc("EnableSensation", ExportEnableSensation, SV_BOOL, SV_INT, SV_BOOL, SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("GetDistance", ExportGetDistance, SV_FLOAT, SV_STRING, SV_PARAMS_FIXED);
    m_owner->RegisterExportFunc("LinkToObject", ExportLinkToObject, SV_BOOL, SV_PARAMS_VARIADIC);
    m_owner->RegisterExportFunc("UnlinkFromObject", ExportUnlinkFromObject, SV_BOOL, SV_PARAMS_VARIADIC);
    m_owner->RegisterExportFunc("IsLive", ExportIsLive, SV_BOOL, SV_PARAMS_VARIADIC);
    m_owner->RegisterExportFunc("IsFighting", ExportIsFighting, SV_BOOL, SV_PARAMS_VARIADIC);
    m_owner->RegisterExportFunc("GetRelationship", ExportGetRelationship, SV_BOOL, SV_HANDLE, SV_PARAMS_FIXED);
}

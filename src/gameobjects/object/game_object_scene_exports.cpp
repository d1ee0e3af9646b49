// The game object's script functions on scene objects by id. An id is the
// name of an object of the game object's own scene.
#include "gameobjects/object/game_object_scene_exports.h"

#include "core/entity/entity.h"
#include "gameobjects/object/game_object.h"
#include "navigation/graph/navig_graph.h"
#include "scene/object/scene_object.h"

#include <cstring>
#include <iterator>

namespace {

// Carries out script calls that read or change scene objects, usually ones named by id in the
// caller's own scene. A handler casts the script object to the calling game object, resolves the
// id through it and writes its answer into result. Each handler returns 1 even when the lookup
// fails, so a script sees failure in the answer itself: 0, null or an empty string. Parameters are
// read by fixed position and type, so the signature a handler is registered with must match what
// it reads.
CGameObject* Caller(CScriptObject* object) { return static_cast<CGameObject*>(object); }

// The scene object of the id → it; null after "<function>(): no object ID specified !" or
// "<function>(): object \"%s\" not found" (TimedLog).
CSceneObject* ObjectById(CGameObject* self, const char* id, const char* function)
{
    if (!id || !*id) {
        self->TimedLog("%s(): no object ID specified !", function);
        return nullptr;
    }
    CSceneObject* found = self->FindSceneObject(id);
    if (!found)
        self->TimedLog("%s(): object \"%s\" not found", function, id);
    return found;
}

// Column of the world matrix of the object by id, component i (0-2) → the float, 0 on failure.
float ColumnById(CGameObject* self, t_script_params* params, int column, const char* function)
{
    // The lookup comes before the component test, so an unknown id is logged even when the
    // component is bad too; a bad component alone gives 0 without a log line.
    CSceneObject* found = ObjectById(self, params->values[0].value.s, function);
    const int32_t i = params->values[1].value.i;
    if (!found || i < 0 || i > 2)
        return 0.0f;
    const Vec3 v = found->GetWorldTM().GetColumn(column);
    // With a column of (4, 7, -2), component 1 answers 7.
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// The first target of the scene object whose first text is the tag exactly, or null.
const char* TaggedTargetName(CSceneObject* scene_object, const char* tag)
{
    const auto* targets = scene_object ? scene_object->GetRefTargets() : nullptr;
    if (!targets || !tag)
        return nullptr;
    for (const CSceneObject::t_ref_target& entry : *targets) {
        if (entry.first != tag)
            continue;
        auto* target = static_cast<CBaseObject*>(entry.target.Get());
        // A matching entry whose target is gone or has no name does not end the search; a later
        // entry with the same tag can still answer.
        const char* name = target ? target->GetSceneObjectName() : nullptr;
        if (name)
            return name;
    }
    return nullptr;
}

}  // namespace

// Tells a bad request from a dead link: null for no targets or a bad index, an empty string for an
// entry whose target is gone or unnamed. With three targets, 0 to 2 are accepted and 3 is out of
// range.
const char* GameObjectRefTargetName(CGameObject* self, CSceneObject* scene_object, int32_t i, const char* function)
{
    const auto* targets = scene_object ? scene_object->GetRefTargets() : nullptr;
    if (!targets || targets->empty()) {
        self->TimedLog("%s(): no reference target", function);
        return nullptr;
    }
    // The sign is tested first, so the cast to size_t never turns a negative index into a huge
    // one. The std::next below relies on this check, as stepping past the end is undefined.
    if (i < 0 || size_t(i) >= targets->size()) {
        self->TimedLog("%s(): out of range", function);
        return nullptr;
    }
    auto* target = static_cast<CBaseObject*>(std::next(targets->begin(), i)->target.Get());
    const char* name = target ? target->GetSceneObjectName() : nullptr;
    return name ? name : "";
}

int ExportSetTMById(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* self = Caller(object);
    CSceneObject* found = ObjectById(self, params->values[0].value.s, "S_SetTMById");
    result->value.i = 0;
    // The named object is only the source of the matrix; the caller's own scene object is the one
    // that moves. The answer stays 0 if either is missing.
    if (found && self->GetSceneObj()) {
        self->GetSceneObj()->SetLocalTransformUpdateLinks(found->GetWorldTM(), 1);
        result->value.i = 1;
    }
    return 1;
}

int ExportGetTaggedRefTargetId(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Searches the caller's own targets, so there is no id to resolve, and a miss answers an empty
    // string without a log line.
    const char* name = TaggedTargetName(Caller(object)->GetSceneObj(), params->values[0].value.s);
    result->value.s = name ? name : "";
    return 1;
}

int ExportLockNavigationNode(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* self = Caller(object);
    const char* name = params->values[0].value.s;
    // The cast gives null both for an unknown name and for an object that is not a navigation
    // node, so both end in the same message.
    auto* node = dynamic_cast<CNavigNode*>(self->FindSceneObject(name));
    result->value.i = 0;
    if (!node) {
        self->TimedLog("LockNavigationNode(): cannot find node \"%s\"", name ? name : "");
        return 1;
    }
    node->SetLocked(params->values[1].value.i ? 1 : 0);
    result->value.i = 1;
    return 1;
}

int ExportGetPosById(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    // Column 3 is the translation. A script needs three calls for a whole position, and a 0 can
    // also mean that the id was not found.
    result->value.f = ColumnById(Caller(object), params, 3, "S_GetPosById");
    return 1;
}

int ExportGetDirById(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    result->value.f = ColumnById(Caller(object), params, 2, "S_GetDirById");
    return 1;
}

int ExportGetObjectRefTargetId(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CGameObject* self = Caller(object);
    CSceneObject* found = ObjectById(self, params->values[0].value.s, "S_GetObjectRefTargetId");
    result->value.s =
        found ? GameObjectRefTargetName(self, found, params->values[1].value.i, "S_GetObjectRefTargetId") : nullptr;
    return 1;
}

int ExportGetObjectTaggedRefTargetId(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CSceneObject* found = ObjectById(Caller(object), params->values[0].value.s, "S_GetObjectTaggedRefTargetId");
    // Unlike the lookup on the caller's own targets, a missing tag answers null here, not an empty
    // string.
    result->value.s = found ? TaggedTargetName(found, params->values[1].value.s) : nullptr;
    return 1;
}

int ExportGetObjectNumRefTargets(CScriptObject* object, t_script_params* params, CScriptValue* result)
{
    CSceneObject* found = ObjectById(Caller(object), params->values[0].value.s, "S_GetObjectNumRefTargets");
    const auto* targets = found ? found->GetRefTargets() : nullptr;
    // Entries whose target is gone are counted too, so the valid indices for
    // S_GetObjectRefTargetId run from 0 to this count minus 1.
    result->value.i = targets ? int32_t(targets->size()) : 0;
    return 1;
}

int ExportTestVirtualGameClass(CScriptObject*, t_script_params* params, CScriptValue* result)
{
    auto* scene_object = dynamic_cast<CSceneObject*>(static_cast<CBaseObject*>(params->values[0].value.handle));
    const char* wanted = params->values[1].value.s;
    CEntity* entity = scene_object ? scene_object->GetEntity() : nullptr;
    const char* class_name = entity ? entity->GetClassName() : nullptr;
    // Compares the entity's class name exactly, case included; a missing entity or an empty wanted
    // name answers 0.
    result->value.i = wanted && *wanted && class_name && std::strcmp(class_name, wanted) == 0 ? 1 : 0;
    return 1;
}

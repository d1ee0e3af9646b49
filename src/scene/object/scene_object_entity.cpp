/*
 * Script work asked of a scene object's entity is passed on to a script object its owner has at
 * that moment. ScriptObject chooses it afresh on each call, so a game object gained or lost by the
 * owner takes effect at once. A run leaves its value in a t_item, which ToResult converts for the
 * caller, while EvalCondition reads the truth straight from the item.
 */
#include "scene/object/scene_object_entity.h"

#include "core/server/engine_core.h"
#include "core/simulation/sim_object.h"
#include "script/expr/expr_eval.h"
#include "scene/object/scene_object.h"

namespace {

// The item as a script value; bool false for one that does not convert.
void ToResult(const CNTuple::t_item& item, CScriptValue* result)
{
    // A caller that does not want the value may pass a null result.
    if (result && !result->FromItem(item))
        *result = CScriptValue::Bool(0);
}

}  // namespace

CSceneObjectEntity::CSceneObjectEntity(CEntityDef* def, CSceneObject* owner) : CEntity(def, owner), m_scene_object(owner)
{
}

CEntity* CSceneObjectEntity::Clone(CBaseObject* new_owner)
{
    auto* owner = dynamic_cast<CSceneObject*>(new_owner);
    if (!owner)
        return nullptr;
    // The caller receives a plain new object and has to take ownership of it.
    auto* clone = new CSceneObjectEntity(GetDef(), owner);
    clone->CopyFrom(*this);
    return clone;
}

CScriptObject* CSceneObjectEntity::ScriptObject() const
{
    if (!m_scene_object)
        return nullptr;
    if (CSimObject* sim = m_scene_object->GetSimObject())
        return sim;
    return m_scene_object->GetScriptHolder();
}

int CSceneObjectEntity::ExecScriptFunc(const char* function, const CScriptValue* params, int32_t count,
                                       CScriptValue* result)
{
    CScriptObject* object = ScriptObject();
    if (!object) {
        Error("No script object");
        return 0;
    }
    // A null function name is treated like an unknown one: 0, no error text, and the result left
    // untouched.
    CScriptBlock* block = function ? object->GetScriptFuncHandle(function) : nullptr;
    if (!block)
        return 0;
    CNTuple::t_item item;
    object->PExecScriptFunc2(block, object, params, count, 0, &item);
    ToResult(item, result);
    return 1;
}

int CSceneObjectEntity::ExecScriptBlock(const char* text, CScriptValue* result)
{
    CScriptObject* object = ScriptObject();
    if (!object)
        object = g_EngineCore;
    if (!object)
        return 1;
    CNTuple::t_item item;
    const int ran = object->ExecuteCmdString(text, nullptr, 0, &item);
    ToResult(item, result);
    return ran;
}

int CSceneObjectEntity::EvalCondition(const char* text, const CScriptValue* params, int32_t count, int32_t* truth)
{
    CScriptObject* object = ScriptObject();
    if (!object)
        object = g_EngineCore;
    if (!object)
        return 0;
    t_script_params values{const_cast<CScriptValue*>(params), count};
    CNTuple::t_item item;
    // Only a value tagged as bool counts, so a condition that yields a number gives 0. The truth
    // is written on success alone.
    if (!EvalExpression(object, text, &values, &item, 1) || item.tag != CNTuple::TAG_BOOL)
        return 0;
    *truth = item.value.i;
    return 1;
}

const char* CSceneObjectEntity::GetName() { return m_scene_object ? m_scene_object->GetName() : nullptr; }

const char* CSceneObjectEntity::GetScriptName()
{
    CScriptObject* object = ScriptObject();
    return object ? object->GetScriptName() : "";
}

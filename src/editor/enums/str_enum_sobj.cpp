/*
 * Lists the names of scene objects that a script function accepts. Enumerate takes the function
 * name from the filter, collects the current scene's objects and passes both to SelectObjects,
 * which runs the function on them. The script is set in the constructor, before a function handle
 * is looked up in it.
 */
#include "editor/enums/str_enum_sobj.h"

#include "core/entity/entity.h"
#include "core/server/engine_core.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"
#include "scene/object/scene_object.h"

CSceneObjStrEnum::CSceneObjStrEnum(CEngineCore* core) : m_core(core)
{
    m_script.SetScript(kScript);
}

int CSceneObjStrEnum::Enumerate(const char* filter, std::vector<std::string>& out)
{
    std::string function;
    std::string unused;
    // The function name sits where the splitter expects a factory: "a.b" runs function "a" and
    // ignores "b".
    if (!SplitStrEnumSpec(filter, function, unused))
        return 0;
    std::vector<CSceneObject*> objects;
    // Without a scene the object list stays empty, but SelectObjects still runs, so an unknown
    // function is reported even then.
    auto* scene = m_core ? dynamic_cast<CScene*>(m_core->GetScene()) : nullptr;
    if (scene && scene->GetObjects())
        scene->GetObjects()->CollectObjects(&objects, 0);
    std::vector<CSceneObject*> selected;
    if (!SelectObjects(function.c_str(), objects, selected))
        return 0;
    for (CSceneObject* object : selected)
        out.emplace_back(object->GetName() ? object->GetName() : "");
    return 1;
}

int CSceneObjStrEnum::SelectObjects(const char* function, const std::vector<CSceneObject*>& objects,
                                    std::vector<CSceneObject*>& selected)
{
    // Looked up once, before the loop, so an unknown function fails with "selected" untouched.
    CScriptBlock* block = m_script.GetScriptFuncHandle(function);
    if (!block) {
        Error("%s: invalid filter \"%s\"", "CSceneObjStrEnum::SelectObjects", function);
        return 0;
    }
    for (CSceneObject* object : objects) {
        CEntity* entity = object->GetEntity();
        const char* def_name = entity && entity->GetClassName() ? entity->GetClassName() : "";
        const CScriptValue values[] = {CScriptValue::Handle(object),
                                       CScriptValue::String(object->GetName() ? object->GetName() : ""),
                                       CScriptValue::String(def_name),
                                       CScriptValue::String(object->GetRTTI()->GetName())};
        CNTuple::t_item result;
        // The tag is tested before the value is read: a script returning the integer 1 does not
        // select the object.
        if (m_script.PExecScriptFunc2(block, &m_script, values, 4, 0, &result) && result.tag == CNTuple::TAG_BOOL &&
            result.value.i != 0)
            selected.push_back(object);
    }
    return 1;
}

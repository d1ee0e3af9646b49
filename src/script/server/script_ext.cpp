/*
 * Turns a configuration-path call into the creation of a named object in the current scene.
 * CVarCall checks the path and arguments and hands them to CreateSceneObject, which looks the
 * scene up through the core instead of keeping it.
 */
#include "script/server/script_ext.h"

#include "foundation/kernel/assert.h"
#include "foundation/strings/crc32.h"
#include "script/script_imports.h"

CScriptExt::CScriptExt(IScriptCore* core) : m_core(core)
{
    if (!core)
        AssertFailed("kernel/script_core/script_ext", __LINE__);
}

bool CScriptExt::CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result)
{
    static const CNameKey kCreateSceneObject("CreateSceneObject");
    const char* operation = nullptr;
    if (path.GetSize() < 1 || !path.GetString(0, &operation) || CNameKey(operation) != kCreateSceneObject)
        return false;
    const char* factory_name = nullptr;
    const char* object_name = nullptr;
    // The result must already have an item, as item 0 is filled in place.
    if (args.GetSize() < 2 || !args.GetString(0, &factory_name) || !args.GetString(1, &object_name) ||
        result.GetSize() < 1)
        return false;
    CNTuple::t_item* out = result.GetItem(0);
    out->Clear();
    out->tag = CNTuple::TAG_BOOL;
    // A refused creation still makes the call return true, with 0 in the item.
    out->value.i = CreateSceneObject(factory_name, object_name);
    return true;
}

int CScriptExt::CreateSceneObject(const char* factory_name, const char* object_name)
{
    if (!object_name || !m_core)
        return 0;
    IScriptScene* scene = m_core->GetCurrentScene();
    // Checking the name before creating means a taken name leaves no unstored object behind.
    if (!scene || scene->FindObjectByName(object_name))
        return 0;
    CBaseObject* object = factory_name ? scene->CreateObject(factory_name) : nullptr;
    if (!object)
        return 0;
    scene->AddNewObject(object, object_name);
    return 1;
}

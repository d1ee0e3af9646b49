// The script extension object ("script_ext"): engine operations that belong
// to no particular object, reached through the configuration-path call
// ("ext" followed by the operation's name). Its one operation creates a
// named scene object in the current scene from a factory name.
#pragma once

#include "foundation/object/base_object.h"

class IScriptCore;

class CScriptExt : public CBaseObject {
public:
    // A missing core is a broken expectation (assertion).
    explicit CScriptExt(IScriptCore* core);

    // "CreateSceneObject" (case-sensitive) with two string arguments: the result of
    // CreateSceneObject as bool item 0 of the result → true; any other path or argument → false.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // Creates the object of the factory under the name in the current scene → 1; 0 for a null
    // name, without a scene, when the name is taken or no factory has that name.
    virtual int CreateSceneObject(const char* factory_name, const char* object_name);

private:
    IScriptCore* m_core;
};

// The factory name under which the core creates further extension objects.
constexpr const char* kScriptExtFactoryName = "script_ext";

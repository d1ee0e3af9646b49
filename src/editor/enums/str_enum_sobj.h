// The enumerator of the factory "str_enum_sobj": names of the current scene's
// objects that a selection function of the script EDITOR\ui_enums.script
// (scripts folder) accepts. The filter's first "."-part names the function;
// it is called for each object in store order with (object handle, name,
// entity definition name or "", registered class name) and the object is
// taken when the call succeeds with the boolean true.
//
// The script is held by a script object the enumerator owns (loaded at
// construction), so that the enumerator stays a single CBaseObject.
#pragma once

#include "editor/enums/str_enum.h"
#include "script/object/script_object.h"

class CSceneObject;

class CSceneObjStrEnum : public CStrEnumBase {
public:
    static constexpr const char* kScript = "EDITOR\\ui_enums.script";

    explicit CSceneObjStrEnum(CEngineCore* core);
    // 0 for an empty filter (no message) or an unknown function; else the selected names → 1.
    int Enumerate(const char* filter, std::vector<std::string>& out) override;
    // The objects the function accepts, in order → 1; an unknown function is reported → 0.
    int SelectObjects(const char* function, const std::vector<CSceneObject*>& objects,
                      std::vector<CSceneObject*>& selected);

private:
    CEngineCore* m_core;  // not owned
    CScriptObject m_script;
};

// CEntityMgr: the entity definitions of "DATA\ENTITIES\*.edef", by class name
// without regard to letter case. The core makes it at start-up (after the
// data-extension server) and Init loads every file; the map is only read
// afterwards. In editor mode Init also writes one help page per definition
// into the user folder's HELP\ENTITIES.
//
// A definition file is a token stream in the text form: any number of
// definitions, each a class name (STRING or IDENTIFIER) and a body. A failing
// file stops at the failing definition; the definitions stored before stay.
#pragma once

#include "core/entity/entity_def.h"
#include "core/lists/name_map.h"
#include "foundation/object/base_object.h"

#include <memory>
#include <string>
#include <vector>

class CEngineCore;

class CEntityMgr : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kFolder = "DATA\\ENTITIES";
    static constexpr const char* kPattern = "DATA\\ENTITIES\\*.edef";

    // An empty manager of the core, whose file system, streams and folders it uses.
    explicit CEntityMgr(CEngineCore* core);
    // Deletes every definition.
    ~CEntityMgr() override;
    CEntityMgr(const CEntityMgr&) = delete;
    CEntityMgr& operator=(const CEntityMgr&) = delete;

    // Parses every listed file (each failure reported and counted), logs "%d entity definition
    // file(s) loaded, %d error(s)", shows one message box when there were errors and, in editor
    // mode, writes the help pages → 1; 0 when the files cannot be listed.
    int Init();
    // Parses one file (an engine path) → 1, or 0 when it cannot be opened or a definition fails
    // (reported with the file and the line).
    int ParseFile(const char* path);
    // The definition of that class name (letter case ignored), or null.
    CEntityDef* FindDef(const char* name) const;
    // Appends every definition.
    void ListDefs(std::vector<CEntityDef*>& list) const;
    int GetDefCount() const { return int(m_defs.size()); }
    // A new object of the definition's classid made by the scene (a CSceneIface), bound to the
    // definition, named "<definition>_<n>" (the first number no object of the scene carries) and
    // added to the scene → the object; null for an unknown definition, a scene or class that makes
    // none, or an object that takes no entity (then deleted).
    CBaseObject* SpawnObject(const char* def_name, CBaseObject* scene);
    // Writes "<class>_doc.htm" of every definition into the folder (an engine path ending in a
    // backslash) → the number of pages that could not be written.
    int WriteHelpPages(const std::string& folder);

private:
    CEngineCore* m_core;
    CNoCaseNameMap<std::unique_ptr<CEntityDef>> m_defs = MakeNameMap<std::unique_ptr<CEntityDef>>();
};

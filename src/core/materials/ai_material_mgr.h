// CAIMaterialMgr: the materials of "DATA\MATERIALS\*.mdef", by name without
// regard to letter case. The core makes it at start-up (after the prefab
// manager) and it loads at once; shader scripts look materials up with
// FindMaterial. Decal shaders load only while the core has a render device;
// LogHWCaps reloads them once the device exists.
//
// A material file is a token stream in the text form: any number of entries,
// each a material name (STRING or IDENTIFIER) and one value-pair block. A
// failing file stops at the failing entry; the materials stored before stay.
// The manager is not a registered class: its messages name it "CBaseObject".
#pragma once

#include "core/lists/name_map.h"
#include "core/materials/ai_material.h"
#include "foundation/object/base_object.h"

#include <memory>

class CEngineCore;

class CAIMaterialMgr : public CBaseObject {
public:
    // The folder and the file pattern the manager loads.
    static constexpr const char* kFolder = "DATA\\MATERIALS";
    static constexpr const char* kPattern = "DATA\\MATERIALS\\*.mdef";

    // An empty manager of the core, whose file system, streams and shader operations it uses.
    explicit CAIMaterialMgr(CEngineCore* core);
    // Releases every decal shader and deletes every material.
    ~CAIMaterialMgr() override;
    CAIMaterialMgr(const CAIMaterialMgr&) = delete;
    CAIMaterialMgr& operator=(const CAIMaterialMgr&) = delete;

    // Parses every listed material file, reporting each that fails, and logs "%d material
    // definition file(s) loaded, %d error(s)" → 1; 0 when the files cannot be listed.
    int Load();
    // Parses one file (an engine path) → 1, or 0 when it cannot be opened (silently) or an entry
    // fails (reported with the file and the line).
    int ParseFile(const char* path);
    // The material of that name (letter case ignored), or null.
    CAIMaterial* FindMaterial(const char* name);
    // Releases and loads the decal shaders of every material again.
    void ReloadDecals();
    int GetMaterialCount() const { return int(m_materials.size()); }

private:
    CEngineCore* m_core;
    CNoCaseNameMap<std::unique_ptr<CAIMaterial>> m_materials = MakeNameMap<std::unique_ptr<CAIMaterial>>();
};

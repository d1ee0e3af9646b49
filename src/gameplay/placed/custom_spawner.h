// CCustomSpawner ("custom_spawner"): a placed object standing for the copies
// of one pattern object. Its script does the spawning (reading the spawner's
// tunables) and reports every copy through "RegisterClone"; the object keeps
// the register of copies across save and load (by scene-object name, found
// again after the load) and relays entity events addressed to the pattern's
// name to every copy: an event relay registered with the scene's entity
// router under the "cloned_object" name from attach to detach.
//
// CSpawnerClones: the stand-alone text form of a list of clone names.
// Main thread only.
#pragma once

#include "foundation/object/obj_ref.h"
#include "foundation/object/scene_object_refs.h"
#include "foundation/strings/shared_str.h"
#include "gameobjects/utility/dummy_object.h"
#include "script/object/script_global_var.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CIStream;
class COStream;
class CSpawnerEventRelay;

// A list of clone names in its stand-alone form: the integer 1, the count, then the names.
struct CSpawnerClones {
    std::vector<std::string> names;
    bool Write(COStream* stream) const;
    // A first integer below 1 leaves the list empty → true; a token of another kind, a negative
    // count or a missing name → false and the list empty. Names may be strings or identifiers.
    bool Read(CIStream* stream);
};

class CCustomSpawner : public CDummyObject {
    CV_DECLARE_RTTI()

public:
    // The script globals in binding order (the object reads only cloned_object).
    enum EGlobal : int32_t {
        G_SPAWNED_PREFAB, G_CLONED_OBJECT, G_ACTIVATED_FLAG, G_OBJECT_ID, G_USE_REF_LINKS_MODE,
        G_MAX_NUMBER_OF_SPAWNED, G_CMD_LIST_SET_ID, G_CMD_LIST_ID, G_GROUP_ID, G_SECTOR_ID, G_FIRST_WEAPON, G_COUNT
    };

    CCustomSpawner(CGameBase* game, CSceneObject* scene_object);
    ~CCustomSpawner() override;

    const char* GetClassId() const override { return "custom_spawner"; }
    int RTTI() override { return 100010; }
    std::string GetEditorCategory() override { return "\\Custom spawner"; }
    // Logs "... is not compatible with SPAWNER game class" for an unfit scene object → false.
    bool Validate(CBaseObject* log) override;
    // The register's live names (count, names), then the simulation object's record.
    bool WriteObject(COStream* stream, void* context) override;
    // The saved names into the pending list, then the simulation object's record.
    bool ReadObject(CIStream* stream, void* context) override;
    // The simulation object's PostRead; every pending name found in the scene with a game object
    // is registered; the pending list is cleared → 1.
    int PostRead() override;
    // Unregisters and deletes the relay, then the dummy's end.
    void OnDestroy(CGameBase* game) override;

    // Sets (or replaces) the entry under the object's scene-object name → false for null or an
    // object without a game object.
    bool RegisterClone(CBaseObject* object);
    // The game objects of the clones that still resolve, in register order.
    std::vector<CGameObject*> GetLiveClones() const;
    size_t GetRegisterSize() const { return m_clones.size(); }
    CSpawnerEventRelay* GetRelay() const { return m_relay.get(); }
    CScriptGlobalVar& Global(EGlobal which) { return m_globals[which]; }

    // ---- reflected member ----
    CSceneObjectRef m_pattern_obj;

protected:
    // The dummy's attach; then, with a cloned_object naming a scene object, the relay is made and
    // registered under that name → 1.
    int BeginGameObject(CGameBase* game) override;

private:
    struct t_clone {
        CSharedStr name;
        CObjRef handle;
    };
    void DropRelay();

    CScriptGlobalVar m_globals[G_COUNT];
    // Keyed by the name's shared entry (identity, not text order).
    std::map<const void*, t_clone> m_clones;
    std::vector<std::string> m_pending;
    std::unique_ptr<CSpawnerEventRelay> m_relay;
    std::string m_relay_name;
};

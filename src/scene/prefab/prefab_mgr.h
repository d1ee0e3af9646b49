// CPrefabMgr: the core's one prefab library ("prefab_mgr"). A prefab is a
// scene object stored in a file of its own under DATA\PREFABS (".def": an
// INTEGER version, the factory name and the object's record, in either form
// of the token streams). The first request of a path loads the file, hands
// out the loaded object and keeps a hidden master copy (SO_PREFAB_MASTER,
// physics off); every further request of the same path is a clone of the
// master. A file that cannot be loaded may be replaced by the placeholder
// "SYSTEM\PREFAB_NOT_LOADED.DEF". Paths that leave DATA\PREFABS (a ".."
// component, a drive, a leading separator) are refused as unreadable.
//
// Lifecycle: made by the core's start-up, deleted with the core. Masters are
// made for the scene that asked and go with ReleaseAll, which the scene runs
// when it is destroyed and when a fresh load begins; the destructor reports
// the masters still held and deletes them. Main thread only.
#pragma once

#include "core/core_imports.h"
#include "foundation/object/base_object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class CEngineCore;
class CLayer;
class CScene;
class CSceneObject;

class CPrefabMgr : public CBaseObject, public CPrefabMgrIface {
public:
    static constexpr int32_t kFileVersion = 15;
    static constexpr const char* kFolder = "DATA\\PREFABS";
    static constexpr const char* kPlaceholder = "SYSTEM\\PREFAB_NOT_LOADED.DEF";

    explicit CPrefabMgr(CEngineCore* core) : m_core(core) {}
    // "CPrefabMgr::~CPrefabMgr: %d prefab(s) still loaded" and one line per master, then ReleaseAll.
    ~CPrefabMgr() override;
    CPrefabMgr(const CPrefabMgr&) = delete;
    CPrefabMgr& operator=(const CPrefabMgr&) = delete;

    // CPrefabMgrIface.
    void* QueryInterface(uint32_t crc, uint32_t code) override;
    // LoadObjectFromLib for a CScene (bit 0 of the flags: fallback); null for any other scene.
    CBaseObject* LoadPrefab(CBaseObject* scene, const char* name, uint32_t flags) override;
    // Deletes every master and empties the library.
    void ReleaseAll() override;

    // The object of the prefab for the scene (a clone of the master after the first request), or
    // null; with fallback a prefab that does not load is replaced by the placeholder's object,
    // named after the requested file. "verbose" logs the time taken.
    CSceneObject* LoadObjectFromLib(CScene* scene, const char* path, int fallback);
    // The library keeps no record of instances → 1.
    int ReleaseInstance(CSceneObject*) { return 1; }
    // Writes the object binarized as the prefab file of the path (extension ".def"), through a
    // temporary file renamed into place → 1; 0 with "Cannot write to file \"%s\"".
    int SavePrefab(CSceneObject* object, const char* path);
    // Writes a prefab instance to the file its prefab name names (as SavePrefab: the file it was
    // loaded from) → 1 (also for an object that is no instance: nothing written); 0 with "Cannot
    // open file \"%s\"" for a name that leaves the folder, or when it cannot be written.
    int ResavePrefabInstance(CSceneObject* object);
    // Every master on the from layer goes to the to layer (nothing for a null layer).
    void MoveMastersToLayer(CLayer* from, CLayer* to);

    // The number of objects handed out for the path (0 when it is not in the library).
    int32_t GetRefCount(const char* path) const;
    // The master of the path, or null.
    CSceneObject* GetMaster(const char* path) const;
    int32_t GetPrefabCount() const { return int32_t(m_library.size()); }

private:
    struct t_entry {
        std::unique_ptr<CSceneObject> master;
        int32_t count = 1;
    };

    // The object of the path: a clone of its master, else read from its file (the placeholder's
    // when fallback is set and the file cannot be opened), or null.
    CSceneObject* Instantiate(CScene* scene, const char* path, int fallback);
    // Reads the object from the open file → the object, or null (reported).
    CSceneObject* ReadPrefabObject(CScene* scene, CIStream* stream, const std::string& file);
    // The file of a path relative to DATA\PREFABS, its extension replaced by ".def"; "" for a
    // path that leaves the folder.
    std::string PrefabFile(const char* path) const;
    // Writes the object to the file through a temporary file → 1; 0 with "Cannot write to file".
    int WritePrefabFile(CSceneObject* object, const std::string& file);

    CEngineCore* m_core;
    std::map<std::string, t_entry> m_library;  // byte-wise order of the requested paths
};

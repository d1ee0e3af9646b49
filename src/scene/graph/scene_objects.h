// CSceneObjects: the scene's register of its placed objects. It owns them,
// finds them by name (byte-wise, letter case counts), by name and kind and
// by name and sub-kind, keeps names unique (a newcomer of a taken name is
// renamed), hands out lists of objects filtered by kind from the scene's
// list pool, and iterates in the order objects were added, so that what is
// written from it repeats from run to run. Main thread only.
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class CIStream;
class CObjList;
class COStream;
class CScene;
class CSceneObject;

class CSceneObjects : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    // The largest number MakeUniqueName appends.
    static constexpr int32_t kMaxSuffix = 2147483646;

    explicit CSceneObjects(CScene* scene) : m_scene(scene) {}
    // DeleteAllObjects.
    ~CSceneObjects() override;
    CSceneObjects(const CSceneObjects&) = delete;
    CSceneObjects& operator=(const CSceneObjects&) = delete;

    // Reads the body of "scene_objects" (its name already read): every record made by the scene's
    // factory of the name before it, read, flagged SO_JUST_LOADED, stored and mapped; with ask a
    // name already held asks "Replace object ?" (Yes replaces, No drops the new one) → 1; 0
    // with "syntax error" (the objects read so far stay).
    virtual int Init(CIStream* stream, int ask);
    // Writes "scene_objects" sorted by kind, then sub-kind (stably), without DONT_SAVE objects
    // and prefab instances (and unselected ones with selected_only); models_only writes the
    // model references of the animated models only → 1; 0 when an object cannot be written.
    virtual int Write(COStream* stream, int models_only, int binarized_models, int selected_only);
    // The body of "xref_objects": version 2, the count, then per prefab instance its prefab name
    // and instance record → 1; 0 at the first failing record.
    virtual int WriteXRefObjects(COStream* stream, int selected_only);
    // Reads what WriteXRefObjects wrote, loading each instance through the core's prefab manager
    // (a prefab file's own layer goes, its masters moved to "default_layer") and storing it as Init does → 1; 0 for a wrong count, an instance that does not load or a
    // failing instance record (that instance is deleted).
    virtual int ReadXRefObjects(CIStream* stream, int ask);
    // Writes the model file "<folder>\<name>.mdl" (".mdl_bin" when binarized) of every animated
    // model, through a temporary file renamed into place, and removes the model's file of the
    // other form → 1. A name whose file would lie outside the folder is skipped with an Error;
    // a file that cannot be written is skipped silently.
    virtual int WriteModelFiles(const char* folder, int binarized);
    // Unmaps every object (and keeps it unmapped), then deletes them all.
    virtual void DeleteAllObjects();
    virtual int32_t GetObjectCount() const { return static_cast<int32_t>(m_order.size()); }
    // Letters, digits, '_', ' ', '.', '/' and '\' only; null is invalid, "" valid.
    static bool IsValidObjectName(const char* name);
    // The name when free, else the name with its trailing number counted up (or a number
    // appended) until free; "" when the numbers run out or for a null name.
    virtual std::string MakeUniqueName(const char* name) const;
    // The object of that name when its kind and sub-kind match, else null.
    virtual CSceneObject* ObjectForNameTypeRTTI(const char* name, int kind, int sub_kind) const;
    // The object of that name when its kind matches, else null.
    virtual CSceneObject* ObjectForNameType(const char* name, int kind) const;
    // The object of that name, else null (also for a null name).
    virtual CSceneObject* ObjectForName(const char* name) const;
    // Registers the object (a taken name is made unique, with an Error) and flags it
    // SO_IN_OBJECT_STORE → 1; 0 for null or an object already held.
    virtual int AddObject(CSceneObject* object);
    // Takes the object out (not deleted) and clears SO_IN_OBJECT_STORE → 1; 0 when not held.
    virtual int RemoveObject(CSceneObject* object);
    // Renames a held object → 1; 0 when another object has the name or the object is not held.
    virtual int RenameObject(CSceneObject* object, const char* name);
    // Appends every object (or only the selected ones) in store order → 1.
    virtual int CollectObjects(std::vector<CSceneObject*>* objects, int selected_only) const;
    // Lists from the scene's pool in store order; give them back with FreeList.
    virtual CObjList* ListObjects() const;
    virtual CObjList* ListSelectedObjects() const;
    // Objects of the kind (-1 plain, 0 geometry, 1 light, 2 trajectory, 3 sound, 7 helper).
    virtual CObjList* ListOfKind(int kind) const;
    // Animated models: kind 0, sub-kind 1.
    virtual CObjList* ListAnimModels() const;
    virtual void FreeList(CObjList* list) const;
    // Calls the function with (object, value) for every object (of the kind, unless kind is
    // kAnyKind) until it answers 0.
    static constexpr int kAnyKind = 0x7FFFFFFF;
    virtual void ForEach(int (*function)(CSceneObject*, void*), void* value, int kind = kAnyKind) const;
    // One more than the largest id (kNoId ignored); 1 without one.
    virtual uint32_t NextObjectId() const;

    CScene* GetScene() const { return m_scene; }

private:
    // A list from the scene's pool with the objects that pass the test.
    template <typename TTest>
    CObjList* ListWhere(TTest test) const;
    void Erase(CSceneObject* object);
    // Stores the loaded object (flagged SO_JUST_LOADED) and maps it; with ask a held name is
    // replaced only when the user agrees, else the new object is deleted.
    void InsertLoaded(CSceneObject* object, int ask);

    CScene* m_scene;
    std::unordered_map<std::string, CSceneObject*> m_names;
    std::vector<CSceneObject*> m_order;
};

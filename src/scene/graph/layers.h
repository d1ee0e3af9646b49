// Layers group the objects of a scene for editing and saving. CLayerManager
// (the base of the scene) owns the named layers, ordered by name without
// regard to letter case, and always holds "default_layer", on which new
// objects start; CLayerObject (the base of every scene object) holds the
// object's layer. The layer name is part of each object record; the list of
// layers is part of the scene file's header. Main thread only.
#pragma once

#include "core/lists/name_map.h"
#include "foundation/strings/shared_str.h"
#include "script/object/script_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class CEngineCore;
class CIStream;
class CLayerManager;
class CObjList;
class COStream;
class CScene;

// One layer of a layer manager (not a registered class).
class CLayer {
public:
    const char* GetName() const { return m_name.GetTextOrEmpty(); }

    CSharedStr m_name;
    int32_t m_index = 0;   // position among the manager's layers in name order, from 0
    int32_t m_flags = 0;   // kept and saved; the manager gives them no meaning
};

class CLayerObject : public CBaseObject {
    CV_DECLARE_RTTI()

public:
    static constexpr int32_t kLayerPartVersion = 4;

    // Takes the owner's default layer.
    explicit CLayerObject(CLayerManager* owner);

    // The layer part of an object record of that version: from version 17 the part's own version,
    // from part version 4 the object's reflected members, then the layer name (which the owner
    // supplies, made when missing) → 1; 0 at a wrong token or a failing member read.
    virtual int ReadLayer(CIStream* stream, int32_t record_version);
    // Part version 4, the reflected members and the layer name → 1; 0 when the stream refuses.
    virtual int WriteLayer(COStream* stream, int32_t record_version);
    virtual void SetLayer(CLayer* layer) { m_layer = layer; }
    // Never null.
    virtual CLayer* GetLayer() { return m_layer; }

    CLayerManager* GetOwner() const { return m_owner; }

private:
    CLayer* m_layer;
    CLayerManager* m_owner;
};

class CLayerManager : public CScriptObject {
    CV_DECLARE_RTTI()

public:
    static constexpr const char* kDefaultLayer = "default_layer";

    // An empty map, then "default_layer" made the default layer.
    explicit CLayerManager(CEngineCore* core);
    // DeleteAllLayers.
    ~CLayerManager() override;
    CLayerManager(const CLayerManager&) = delete;
    CLayerManager& operator=(const CLayerManager&) = delete;

    CEngineCore* GetCore() const { return m_core; }
    // The layer of that name (letter case ignored), made and inserted when missing (the layers are
    // then renumbered); never null.
    CLayer* GetLayer(const char* name);
    // The layer of that name, or null.
    CLayer* FindLayer(const char* name) const;
    // "default_layer", made when missing, becomes the default → that layer.
    CLayer* SetDefaultLayer();
    CLayer* GetDefaultLayer() const { return m_default; }
    int32_t GetLayerCount() const { return int32_t(m_layers.size()); }
    // Appends every layer in name order.
    void ListLayers(std::vector<CLayer*>* layers) const;

    // Appends every object of the scene's store that is on the layer.
    void CollectLayerObjects(CLayer* layer, CObjList* list, CScene* scene);
    // Unmaps, unstores and deletes the scene's objects on the layer, then the layer → 1; the
    // default layer is refused with "Cannot delete default layer" on the log → 0.
    int DeleteLayer(CLayer* layer, CScene* scene);
    // The layers block of the scene-file header, the scene's version taken from the stream (layer
    // records from 15 on, names before) → 1; 0 at a wrong token.
    int ReadLayers(CIStream* stream);
    // The count and the records of every layer but the default one in name order, or only of the
    // layers of the stored objects that carry SCENE_OBJECT_SELECTED → 0 when the count is refused.
    int WriteLayers(COStream* stream, int selected_only);
    // Deletes every layer and empties the map (the scene goes; its objects are gone already).
    void DeleteAllLayers();

private:
    // Gives every layer its position in name order.
    void Renumber();
    // The scene's stored objects in a list of its pool, handed to the visit, then given back.
    template <typename TVisit>
    void VisitStoredObjects(CScene* scene, TVisit visit);

    CEngineCore* m_core;
    CNoCaseOrderedMap<std::unique_ptr<CLayer>> m_layers;
    CLayer* m_default = nullptr;
};

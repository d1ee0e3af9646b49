// CScene: the scene as its objects call it. It is the objects' layer manager
// and their error output, holds the list pool that queries and iterators take
// their object lists from and the observer links whose subjects are its
// objects, and finds objects by name and navigation nodes by graph and node
// name. It keeps the scene's settings and water parameters, its factories
// (byte-wise names, owned), its named parameters, the busy flag and the visit
// stamp. The object store, the subdivision and the scene file come with the
// scene itself; until then the rest is abstract and tests fill it in.
#pragma once

#include "core/lists/obj_list.h"
#include "foundation/math/vec3.h"
#include "foundation/object/observer_mgr.h"
#include "scene/graph/layers.h"
#include "scene/graph/scene_settings.h"

#include <memory>
#include <string>
#include <unordered_map>

class CAttributeSet;
class CSceneFactory;
class CSceneObject;
class CSceneSubdivision;
struct t_trace_query;

class CScene : public CLayerManager {
    CV_DECLARE_RTTI()

public:
    // The layer-manager part, then the settings and water parameters at their defaults.
    explicit CScene(CEngineCore* core);
    ~CScene() override;

    // The stored object of that name (letter case ignored), or null.
    virtual CSceneObject* ObjectForName(const char* name) = 0;
    // The navigation node of that name in the navigation graph of that name, or null.
    virtual CSceneObject* NavigNodeForName(const char* graph, const char* node) = 0;
    // Appends every stored object in store order.
    virtual void ListObjects(CObjList* list) = 0;
    // Takes the object out of the store (it stays alive) → 1; 0 when it was not stored.
    virtual int RemoveObject(CBaseObject* object) = 0;
    // The spatial subdivision the objects map themselves into, or null while there is none.
    virtual CSceneSubdivision* GetSubdivision() { return nullptr; }

    CObjListPool& GetListPool() { return m_list_pool; }
    CObserverMgr& GetObserverMgr() { return m_observers; }

    // The settings "scene_properties".
    CAttributeSet* GetSettings() const { return m_settings.get(); }
    t_scene_water& GetWater() { return m_water; }

    // Takes the factory under the name it reports → 1; 0 (the caller keeps it, the first stays)
    // when the name is taken or there is no factory.
    int RegisterSceneFactory(CSceneFactory* factory);
    // Deletes the factory of that name → 1; 0 when there is none.
    int UnregisterSceneFactory(CSceneFactory* factory);
    // The product of the factory of exactly that name, made for this scene; null without one.
    CBaseObject* CreateByFactory(const char* name);
    // Deletes every factory.
    void DeleteSceneFactories();

    // The parameter's text (byte-wise names), null when missing.
    const char* GetSceneParam(const char* name) const;
    // Sets or adds the parameter → 1.
    int SetSceneParam(const char* name, const char* text);

    // An empty list from the pool.
    CObjList* AllocObjList() { return m_list_pool.AllocList(); }
    // Gives the list back to the pool and clears the caller's pointer.
    void FreeObjList(CObjList*& list);
    // Counts the trace (any-hit traces in g_TraceTestCount and the first counter, others in
    // g_TraceCount and the second) and runs the subdivision's line trace → whether it hit; 0
    // without a subdivision.
    int TraceLine(t_trace_query& trace);
    int32_t GetTraceCount(int any_hit) const { return m_trace_counts[any_hit ? 0 : 1]; }
    // The empty box: min (1e9, 1e9, 1e9), max (-1e9, -1e9, -1e9).
    static void GetBounds(Vec3* min, Vec3* max);

    // 0 when the flag is set and the value is nonzero; otherwise stores the value → 1.
    int SetBusy(int32_t value);
    // Adds 2 to the visit stamp and answers it.
    int32_t NextVisitStamp() { return m_visit_stamp += 2; }

protected:
    // New settings with their defaults (a refused entry is fatal), the water defaults, stamp 0.
    void ResetSettings();

private:
    std::unique_ptr<CAttributeSet> m_settings;
    t_scene_water m_water;
    std::unordered_map<std::string, std::unique_ptr<CSceneFactory>> m_factories;
    std::unordered_map<std::string, std::string> m_params;
    int32_t m_busy = 0;
    int32_t m_visit_stamp = 0;
    int32_t m_trace_counts[2] = {};
    CObjListPool m_list_pool{CObjListPool::kSceneBlockSize};
    CObserverMgr m_observers;
};

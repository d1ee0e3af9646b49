// CScene: the scene as its objects call it. It is the objects' layer manager
// and their error output, holds the list pool that queries and iterators take
// their object lists from and the observer links whose subjects are its
// objects, and finds objects by name and navigation nodes by graph and node
// name. The object store, the subdivision and the scene file come with the
// scene itself; until then this is its whole face and tests fill it in.
#pragma once

#include "core/lists/obj_list.h"
#include "foundation/object/observer_mgr.h"
#include "scene/graph/layers.h"

class CSceneObject;
class CSceneSubdivision;

class CScene : public CLayerManager {
    CV_DECLARE_RTTI()

public:
    explicit CScene(CEngineCore* core) : CLayerManager(core) {}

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

private:
    CObjListPool m_list_pool{CObjListPool::kSceneBlockSize};
    CObserverMgr m_observers;
};

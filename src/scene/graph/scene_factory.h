// CSceneFactory: a named maker of objects that belong to one scene (scene
// objects that scene files name by their factory, and per-scene plug-ins).
// The callbacks of the scene link list register them with each new scene,
// which owns them from then on.
#pragma once

#include "foundation/rtti/factory_object.h"
#include "scene/object/scene_object.h"

class CBaseObject;
class CScene;

class CSceneFactory : public CFactory {
public:
    // Makes the product for the scene, its owner; null on failure.
    virtual CBaseObject* CreateForScene(CScene* scene) = 0;
    // A scene's product needs its scene: only CreateForScene makes one.
    CFactoryObject* Create() override { return nullptr; }
};

// The factory of one scene-object class under a name (scene files name objects by it).
template <typename TObject>
class CSceneClassFactory : public CSceneFactory {
public:
    explicit CSceneClassFactory(const char* name) { SetName(name); }
    // A new object for the scene, or null when its handle table refuses one.
    CBaseObject* CreateForScene(CScene* scene) override { return NewSceneObject<TObject>(scene); }
};

// Registers the factory with the scene, which owns it from then on → 1; a name the scene already
// has keeps its first factory (the new one is deleted).
int AddSceneFactory(CScene* scene, CSceneFactory* factory);

// A scene link-list callback that gives each new scene the factory of the class under its
// kFactoryName → 1.
template <typename TObject>
int RegisterSceneClassFactory(CScene* scene)
{
    return AddSceneFactory(scene, new CSceneClassFactory<TObject>(TObject::kFactoryName));
}

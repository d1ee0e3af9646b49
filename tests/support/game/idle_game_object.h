// A game object that does nothing the game asks of it: tests derive from it
// for the one part they look at (its script object, say).
#pragma once

#include "game/game_imports.h"

class CIdleGameObject : public CBaseObject, public CGameSimObjectIface {
public:
    CBaseObject* GetObject() override { return this; }
    int IsCompatible(CBaseObject*) override { return 1; }
    int OnCreate(CGameBase*) override { return 1; }
    void OnDestroy(CGameBase*) override {}
    int IsSceneExtension() override { return 0; }
    int OnEvent(const CGameObjectEvent&) override { return 0; }
    int OnInputAction(const CGameObjectEvent&) override { return 0; }
    void RunScriptEvent(const char*) override {}
    int BeginAsDummy(CGameSceneIface*) override { return 0; }
    CBaseObject* GetSceneObject() override { return nullptr; }
    int GetVelocities(Vec3*, float*, Vec3*, float*) override { return 0; }
    int CheckCmdList(CCmdList*, CBaseObject*) override { return 1; }
};

// The factory of one game-object class under its factory name, registered
// with every game through the games link list:
//
//   [[maybe_unused]] const int g_link = AddGamesLink(
//       [](CGameBase* game) { return RegisterGameObjectClass<CMyObject>(game, "game_my"); });
//
// The class is constructed with (CGameBase*, CSceneObject*).
#pragma once

#include "foundation/kernel/assert.h"
#include "game/base/game_base.h"
#include "scene/object/scene_object.h"

template <typename TObject>
class CGameObjectClassFactory : public CGameObjectFactory {
public:
    explicit CGameObjectClassFactory(const char* name) { SetName(name); }
    // A new object for the scene object, or null for anything that is not a scene object; a
    // missing game is an internal error.
    CGameSimObjectIface* CreateGameObject(CGameBase* game, CBaseObject* scene_object) override
    {
        CV_ASSERT(game);
        auto* placed = dynamic_cast<CSceneObject*>(scene_object);
        return game && placed ? new TObject(game, placed) : nullptr;
    }
};

// Registers a factory of the class under the name with the game → 1; 0 when the game refuses it.
template <typename TObject>
int RegisterGameObjectClass(CGameBase* game, const char* name)
{
    auto* factory = new CGameObjectClassFactory<TObject>(name);
    if (game->RegisterFactory(factory))
        return 1;
    delete factory;
    return 0;
}

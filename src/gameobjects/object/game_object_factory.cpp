// The game's factory of "game_base" objects, registered with every game
// through the games link list.
#include "foundation/rtti/link_lists.h"
#include "game/base/game_base.h"
#include "gameobjects/object/game_object.h"
#include "scene/object/scene_object.h"

namespace {

class CGameObjectBaseFactory : public CGameObjectFactory {
public:
    CGameObjectBaseFactory() { SetName("game_base"); }
    CGameSimObjectIface* CreateGameObject(CGameBase* game, CBaseObject* scene_object) override
    {
        auto* placed = dynamic_cast<CSceneObject*>(scene_object);
        return placed ? new CGameObject(game, placed) : nullptr;
    }
};

int RegisterGameObjectFactory(CGameBase* game)
{
    auto* factory = new CGameObjectBaseFactory;
    if (game->RegisterFactory(factory))
        return 1;
    delete factory;
    return 0;
}

[[maybe_unused]] const int g_game_object_link = AddGamesLink(RegisterGameObjectFactory);

}  // namespace

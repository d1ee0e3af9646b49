// The game's factory of "game_base" objects, registered with every game
// through the games link list.
#include "gameobjects/object/game_object_factory.h"

#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object.h"

namespace {

[[maybe_unused]] const int g_game_object_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CGameObject>(game, "game_base"); });

}  // namespace

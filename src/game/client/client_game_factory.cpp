// The core's "game_client" factory: the client game, built on the core (its
// constructor runs "client_game.script").
#include "core/server/core_factory.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "game/client/client_game.h"

namespace {

int RegisterClientGame(CEngineCore* core)
{
    if (!core)
        AssertFailed("client_game", __LINE__);
    return RegisterCoreFactory(core, "game_client", [core] { return new CClientGame(core); });
}

[[maybe_unused]] const int g_client_game_factory_registered = AddCoreLink(RegisterClientGame);

}  // namespace

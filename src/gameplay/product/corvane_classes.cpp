// The title's classes: their descriptors and their factory registrations.
#include "gameplay/product/corvane_classes.h"

#include "core/server/core_factory.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"

// Defines the type descriptors of the agent and the player, each chained to its base class's
// descriptor, and enters three factory functions into link lists during static initialisation. The
// server's function needs a core and the other two need a game, which decides the list each one
// joins.
CRTTI CCorvaneAgent::ms_rtti("CCorvaneAgent", sizeof(CCorvaneAgent), &CCustomAgent::ms_rtti);
CRTTI CCorvanePlayer::ms_rtti("CCorvanePlayer", sizeof(CCorvanePlayer), &CCustomPlayer::ms_rtti);

CCorvaneServer::~CCorvaneServer() = default;

int CCorvaneServer::RegisterFactory(CEngineCore* core)
{
    if (!core)
        AssertFailed("corvane server", __LINE__);
    // The lambda keeps the core as a plain pointer, so the core must still exist whenever the
    // factory creates a server.
    return RegisterCoreFactory(core, "corvane_game_server", [core] { return new CCorvaneServer(core); });
}

int CCorvaneAgent::RegisterFactory(CGameBase* game)
{
    return RegisterGameObjectClass<CCorvaneAgent>(game, "corvane_agent");
}

int CCorvanePlayer::RegisterFactory(CGameBase* game)
{
    return RegisterGameObjectClass<CCorvanePlayer>(game, "corvane_player");
}

namespace {

// These constants exist for the side effect of their initialisers; removing one would drop that
// class's registration.
[[maybe_unused]] const int g_corvane_server_link = AddCoreLink(CCorvaneServer::RegisterFactory);
[[maybe_unused]] const int g_corvane_agent_link = AddGamesLink(CCorvaneAgent::RegisterFactory);
[[maybe_unused]] const int g_corvane_player_link = AddGamesLink(CCorvanePlayer::RegisterFactory);

}  // namespace

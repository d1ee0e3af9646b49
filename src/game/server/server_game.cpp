/*
 * Sends the calls a server game must not receive to AssertFailed, with null or zero as the answer
 * where a value is needed, and registers the class with the core as "game_server".
 */
#include "game/server/server_game.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/rtti/link_lists.h"

CRTTI CServerGame::ms_rtti("CServerGame", sizeof(CServerGame), &CGameBase::ms_rtti);

CCamera* CServerGame::GetCamera()
{
    AssertFailed("server_game", __LINE__);
    return nullptr;
}

void CServerGame::Suspend(int) { AssertFailed("server_game", __LINE__); }

int CServerGame::IsPaused()
{
    AssertFailed("server_game", __LINE__);
    return 0;
}

void CServerGame::Pause(int) { AssertFailed("server_game", __LINE__); }

float CServerGame::GetTime()
{
    AssertFailed("server_game", __LINE__);
    return 0.0f;
}

float CServerGame::GetResetTime()
{
    AssertFailed("server_game", __LINE__);
    return 0.0f;
}

namespace {

int RegisterServerGame(CEngineCore* core)
{
    if (!core)
        AssertFailed("server_game", __LINE__);
    return RegisterCoreFactory(core, "game_server", [core] { return new CServerGame(core); });
}

// The initialiser runs during static initialisation, so RegisterServerGame is handed over without
// an explicit call; the variable exists only for that effect.
[[maybe_unused]] const int g_server_game_registered = AddCoreLink(RegisterServerGame);

}  // namespace

// The title's own classes: the game server, the NPC and the player under the
// factory names configuration and scene files use ("corvane_game_server",
// "corvane_agent", "corvane_player"). They add identity only; all behaviour is
// their bases'. The server is a core factory, the other two are game-object
// factories of every game; all three register before main runs.
#pragma once

#include "game/server/server_game.h"
#include "gameplay/player/custom_player.h"
#include "npc/agent/custom_agent.h"

class CCorvaneServer : public CServerGame {
public:
    explicit CCorvaneServer(CEngineCore* core) : CServerGame(core) {}
    ~CCorvaneServer() override;

    const char* GetFactoryName() const override { return "corvane_game_server"; }
    // A server game never pauses: false (the plain server game asserts).
    int IsPaused() override { return 0; }
    // "Corvane game server, build <date> <time>" of this program's build, in one static buffer.
    static const char* GetBuildString();
    // Registers the factory with the core → the core's answer (a taken name is refused).
    static int RegisterFactory(CEngineCore* core);
};

class CCorvaneAgent : public CCustomAgent {
    CV_DECLARE_RTTI()

public:
    static constexpr int kClassId = 300001;
    using CCustomAgent::CCustomAgent;

    const char* GetClassId() const override { return "corvane_agent"; }
    int GameRTTI() override { return kClassId; }
    // Registers the factory with the game → the game's answer.
    static int RegisterFactory(CGameBase* game);
};

class CCorvanePlayer : public CCustomPlayer {
    CV_DECLARE_RTTI()

public:
    static constexpr int kClassId = 300002;
    using CCustomPlayer::CCustomPlayer;

    const char* GetClassId() const override { return "corvane_player"; }
    int GameRTTI() override { return kClassId; }
    static int RegisterFactory(CGameBase* game);
};

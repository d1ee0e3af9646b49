// CServerGame: the game as the core's game server ("game_server"): a
// CGameBase without a screen, camera, clock or main loop of its own. The
// operations a server game must not be asked (its time, pausing, suspending,
// its camera) stop on an assertion naming "server_game".
#pragma once

#include "game/base/game_base.h"

class CServerGame : public CGameBase {
    CV_DECLARE_RTTI()

public:
    explicit CServerGame(CEngineCore* core) : CGameBase(core) {}

    const char* GetFactoryName() const override { return "game_server"; }
    CRendDevice* GetRenderDevice() override { return nullptr; }
    CCamera* GetCamera() override;
    // Answers 1 at once: a server game has no loop.
    int Execute() override { return 1; }
    void Quit() override {}
    void Suspend(int) override;
    int IsPaused() override;
    void Pause(int) override;
    float GetTime() override;
    float GetResetTime() override;
    void Print(uint32_t, const char*, ...) override {}
    void ClearConsole() override {}
};

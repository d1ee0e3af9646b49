// A core whose current game is a test game with a test input system whose keys the test sets.
#pragma once

#include "core/server/engine_core.h"
#include "game/test_input_system.h"
#include "support/game/minimal_game.h"

namespace quorv_test {

class CKeyTestCore : public CEngineCore {
public:
    CBaseObject* GetCurrentGame() override { return m_game; }
    CBaseObject* m_game = nullptr;
};

class CKeyTestGame : public CMinimalGame {
public:
    using CMinimalGame::CMinimalGame;
    CInputSystem* GetInputSystem() override { return &m_input; }
    CTestInputSystem m_input;
};

} // namespace quorv_test

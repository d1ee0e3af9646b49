// CTestRun: what the test switches (platform/sdl/run_switches.h) make of a
// run of the game-play game. It watches the frame loop (IGamePlayRunWatch):
// as the main loop begins it puts the clock on a virtual clock at game time 0
// with the fixed step (GAME_FIXED_STEP), seeding the random generator with one
// fixed seed so that two runs of the same input play the same, and hands the scene of
// GAME_DIRECT_START to the game as its direct start (a game without a level
// flow of its own gets it loaded and its simulation begun); after every frame it moves the
// virtual clock by the step, tells the scripted input system the frame count
// (GAME_INPUT_SCRIPT) and makes the game quit once the script played "quit",
// after GAME_RUN_FRAMES frames, or as timed out after GAME_MAX_FRAMES frames,
// logging the game time, for a game-play game its player and whether its play
// runs, and whether the sound system's sounds and music are muted.
#pragma once

#include "game/game_imports.h"
#include "game/startup/input_script.h"
#include "platform/sdl/run_switches.h"

#include <cstdint>
#include <string>
#include <vector>

class CInputSystem;

class CTestRun : public IGamePlayRunWatch {
public:
    // The seed of a fixed-step run's draws (MT19937's published default).
    static constexpr uint32_t kFixedStepSeed = 5489;

    explicit CTestRun(const t_test_run_switches& switches) : m_switches(switches) {}
    // The virtual clock goes back to real time.
    ~CTestRun() override;
    CTestRun(const CTestRun&) = delete;
    CTestRun& operator=(const CTestRun&) = delete;

    // Reads the input script, when one is named → true; false with the reason (the file and line).
    bool ReadScript(std::string* error);
    // The input system a client game takes in place of the platform's: a CScriptedInput playing
    // the script read last (for the one game of the run).
    static CInputSystem* CreateScriptedInput(CClientGame* game);

    // The fixed step with the fixed seed, then the direct start: a scene that does not load is an Error and the run
    // goes on without a level.
    void OnMainLoopBegin(CClientGame* game) override;
    void OnFrameEnd(CClientGame* game) override;

    int GetFrames() const { return m_frames; }
    // 1 when the run reached GAME_MAX_FRAMES.
    int IsTimedOut() const { return m_timed_out; }
    const t_test_run_switches& GetSwitches() const { return m_switches; }
    // The name within DATA\SCENES (where the game's levels load from) of a scene named by its path
    // in the data folder (either separator, any letter case), or the name as given.
    static std::string LevelName(const std::string& path);

private:
    t_test_run_switches m_switches;
    int32_t m_frames = 0;
    int m_timed_out = 0;
    int m_virtual_clock = 0;
};

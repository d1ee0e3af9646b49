// The process from its entry to its exit: the DirectX check, the user
// folder, the splash, the engine's start through the game stub (with the
// launcher), the processor and graphics checks, the editor-mode question, the
// intro movie, and the run of the game-play game on the core.
//
// A headless run (GAME_HEADLESS, or no desktop display; platform/sdl/
// run_switches.h) shows no splash, starts with the launcher's settings as
// filled and answers its questions without a player; under GAME_HEADLESS the
// intro movie is not started either. The test switches (GAME_FIXED_STEP,
// GAME_INPUT_SCRIPT, GAME_RUN_FRAMES, GAME_MAX_FRAMES) make the run a test run
// (test_run.h); nothing changes while they are unset.
#pragma once

class CGameStub;
class IStartupHardware;

// Runs the process on the stub and the machine → 0 after a normal run; -1 when a check fails, the
// engine cannot start, the player quits in the launcher or declines editor mode, or a test switch
// or the input script is bad (an Error in the log); 2 when a test run timed out (GAME_MAX_FRAMES;
// "PT TIMEOUT" in the log). The stub is shut down in every case. Without a game-play game
// (SetGamePlayGameFactory) the run ends after the start-up with 0.
int RunCorvane(CGameStub& stub, IStartupHardware& hardware);

// The program's start: the platform services, the headless answers in a headless run, then
// RunCorvane on a new stub and this machine → its result.
int CorvaneMain();

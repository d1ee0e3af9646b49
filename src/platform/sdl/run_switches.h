// The switches a test run or CI sets in the program's environment; nothing
// changes while they are unset.
//   GAME_HEADLESS=1   nothing waits for a player: no launcher window, splash or
//                     intro movie, and message boxes never show (as without a
//                     desktop display)
//   GAME_MSGBOX_YES   the texts of the questions a headless run answers Yes,
//                     '|' between two texts; every other question answers No
//   GAME_FIXED_STEP   seconds of game time a frame: the game runs in fixed steps on a
//                     virtual clock that moves by the step a frame, its random numbers
//                     drawn from one fixed seed
//   GAME_INPUT_SCRIPT the host path of an input script that plays the player's input
//   GAME_RUN_FRAMES   the game quits after that many frames (the run ends with 0)
//   GAME_MAX_FRAMES   after that many frames the run stops as timed out (it ends with 2)
//   GAME_DIRECT_START a scene file (its path in the data folder, DATA\SCENES\demo.scn_txt) the
//                     game loads and starts simulating as its main loop begins
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CHeadlessPlatformServices;

// GAME_HEADLESS is set to anything but "" or "0".
bool IsHeadlessSwitchOn();
// The switch is on, or video runs without a desktop display (see HasDesktopDisplay).
bool IsHeadlessRun();
// The texts of GAME_MSGBOX_YES; none when it is unset.
std::vector<std::string> GetHeadlessYesTexts();
// Makes the headless message boxes answer a headless run's questions: Yes for the texts of
// GAME_MSGBOX_YES, No for every other.
void ApplyHeadlessAnswers(CHeadlessPlatformServices* boxes);

// The switches of a test run; 0 and "" where unset.
struct t_test_run_switches {
    float fixed_step = 0.0f;
    std::string input_script;
    int32_t run_frames = 0;
    int32_t max_frames = 0;
    std::string direct_start;

    bool Any() const
    {
        return fixed_step > 0.0f || !input_script.empty() || run_frames > 0 || max_frames > 0 || !direct_start.empty();
    }
};
// Reads them → true; false with the reason when a set one is not a positive number (a step, a
// whole count of frames).
bool ReadTestRunSwitches(t_test_run_switches* switches, std::string* error);

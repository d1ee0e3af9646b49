// The switches a test run or CI sets in the program's environment; nothing
// changes while they are unset.
//   GAME_HEADLESS=1   nothing waits for a player: no launcher window, splash or
//                     intro movie, and message boxes never show (as without a
//                     desktop display)
//   GAME_MSGBOX_YES   the texts of the questions a headless run answers Yes,
//                     '|' between two texts; every other question answers No
#pragma once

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

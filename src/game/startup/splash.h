// The process's splash window, shown while the core starts. The start-up
// loads its picture; the game stub shows it around the core's start.
#pragma once

class CSplash;

// The one splash window of the process.
CSplash& GetSplash();
// Shows (flag set) or hides the splash window; showing does nothing without a picture or a display.
void ShowSplash(int show);

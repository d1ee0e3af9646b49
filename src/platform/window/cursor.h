// The mouse cursor's shape: the shape last asked for is the one the windows
// show whenever their handler leaves the cursor to the default.
#pragma once

#include "foundation/platform_services.h"

// Remembers the shape and shows it.
void SetCursorShape(ECursorShape shape);
ECursorShape GetCursorShape();

// Shows the remembered shape (the default handling of a window's set-cursor event).
void ApplyCursorShape();

// Shows or hides the system cursor over the windows.
void ShowSystemCursor(int show);

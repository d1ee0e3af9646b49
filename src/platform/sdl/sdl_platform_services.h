// The platform services of the foundation on SDL: message boxes on the
// desktop (the headless scripted ones when there is no display or the
// GAME_HEADLESS switch is on, so nothing ever blocks), the message pumps, the cursor shape and the cursor lock.
#pragma once

#include "foundation/platform_services.h"

class CSdlPlatformServices : public IPlatformServices {
public:
    int MessageBox(CPlatformWindow* owner, const char* text, EMessageBoxKind kind) override;
    void PumpMessages(CPlatformWindow* window) override;
    void WaitMessage() override;
    void SetCursorShape(ECursorShape shape) override;
    int GetWindowRect(CPlatformWindow* window, t_platform_rect* rect) override;
    // Confines the cursor to the rectangle (desktop coordinates) inside the main window; a box of at
    // most kHoldBoxSize pixels a side holds it in place (relative mouse mode where the driver has it).
    void ClipCursor(const t_platform_rect* rect) override;

    static constexpr int kHoldBoxSize = 3;
};

// Starts SDL video and events and installs the SDL services for the process; 1, or 0 when video
// cannot start (the headless services stay in force).
int InstallSdlPlatformServices();

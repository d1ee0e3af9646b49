/*
 * Turns a failed condition into a debugger line and a message box, after taking the display out of
 * fullscreen, then ends the process or breaks into the debugger.
 */
#include "foundation/kernel/assert.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/kernel/kernel.h"
#include "foundation/platform_services.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// A full-screen display would hide the message box: leave it first.
void LeaveFullscreen()
{
    IKernelCore* core = GetKernelCore();
    IDisplayDevice* display = core ? core->GetDisplayDevice() : nullptr;
    if (display && display->IsFullscreen()) {
        DebugOutput("ASSERT: device in fullscreen mode\n");
        display->SetDisplayMode(0, 640, 480, 2, 60);
    }
}

}  // namespace

void AssertFailed(const char* source, int line)
{
    LeaveFullscreen();
    char message[1024];
    std::snprintf(message, sizeof(message),
                  "ASSERTION failed: \"%s\" condition on line %d not satisifed", source ? source : "", line);
    DebugPrintf("%s\n", message);
    GetPlatformServices().MessageBox(g_main_window, message, MESSAGE_BOX_INFO);
    // With a debugger attached the call returns after the break, so code behind CV_ASSERT can go
    // on running with its condition false.
    if (!IsDebuggerAttached())
        std::exit(-1);
    DebugBreakHere();
}

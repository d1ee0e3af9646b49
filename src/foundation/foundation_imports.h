// What the foundation needs of later subsystems: small interfaces that the
// render device, the game and the core fill in at start-up. Until the core
// stores itself in the kernel record (SetKernelCore), the foundation sees none
// of them and reports on the debugger output only.
//
// The imports and who fills them in:
//   IKernelCore       the core, stored with SetKernelCore (kernel/kernel.h)
//   IGameConsole      the current game, reached through IKernelCore::GetGame
//   IDisplayDevice    the render device, reached through IKernelCore::GetDisplayDevice
//   IGFX2DText        the render device's 2-D layer (CGFX2D), handed to CPerfMonitorMgr::Report
//   IDDE_RecordService the core, installed with SetDDERecordService while it runs: makes the
//                     CDDE_RecordStore of each data-extension carrier (object/dde_interface.h),
//                     reached through CBaseObject::GetDDEInterface
//   IPlatformServices the platform library, installed with SetPlatformServices (platform_services.h)
//   ICoreDataPaths    the core, as owner of the file systems it creates (core_imports.h)
#pragma once

#include <cstdint>

class CNTuple;
class CCoreEvent;  // a core event record (defined by the core)

// The display object of the render device.
class IDisplayDevice {
public:
    virtual ~IDisplayDevice() = default;
    // Nonzero while the display runs full screen.
    virtual int IsFullscreen() = 0;
    // Switches the mode: full-screen flag, size, mode flags (2, plus 1 for 16-bit colour), refresh rate in Hz.
    virtual int SetDisplayMode(int fullscreen, int width, int height, int mode_flags, int refresh_hz) = 0;
};

// The current game's coloured console output.
class IGameConsole {
public:
    virtual ~IGameConsole() = default;
    // Prints the formatted line on the game console in the ARGB colour (and, when the game's HTML logging is on, in the log).
    virtual void ColoredPrintf(uint32_t argb, const char* format, ...) __attribute__((format(printf, 3, 4))) = 0;
};

// The 2-D text layer of the render device, as the performance report uses it.
class IGFX2DText {
public:
    virtual ~IGFX2DText() = default;
    // Starts a text batch.
    virtual void BeginText() = 0;
    // Sets the draw mode of the batch (the report uses -2).
    virtual void SetDrawMode(int mode) = 0;
    // Draws formatted text at (x, y) in the ARGB colour with the given text width and height.
    virtual void DrawText(int x, int y, uint32_t argb, int width, int height, const char* format, ...)
        __attribute__((format(printf, 7, 8))) = 0;
    // Ends the batch.
    virtual void EndText() = 0;
    // Sends what was drawn to the device.
    virtual void Flush() = 0;
};

// The core as the kernel's output channels and assertion handler see it.
class IKernelCore {
public:
    virtual ~IKernelCore() = default;
    // 1 and the value when the integer variable (e.g. "Debug\\disable logging") is bound; 0 when it is not.
    virtual int ReadIntVar(const char* path, int32_t* value) = 0;
    // The current game's console, or null when there is no game.
    virtual IGameConsole* GetGame() = 0;
    // The render device's display object, or null before it exists.
    virtual IDisplayDevice* GetDisplayDevice() = 0;
};

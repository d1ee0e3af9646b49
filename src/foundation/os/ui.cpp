/*
 * Passes user-interface requests to whichever platform services are installed and keeps the small
 * state they need here: the wait-cursor count, the accessibility flag and the cursor lock mode.
 * Boxes go through ShowBox, which makes g_main_window their owner.
 */
#include "foundation/os/ui.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/platform_services.h"
#include "foundation/strings/format_args.h"
#include "foundation/strings/wide_text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {
int g_wait_cursor_count = 0;
bool g_accessibility_allowed = true;
int g_cursor_lock = CURSOR_UNLOCK;

int ShowBox(const char* text, EMessageBoxKind kind)
{
    return GetPlatformServices().MessageBox(g_main_window, text, kind);
}
}  // namespace

void PumpMessages(CPlatformWindow* window)
{
    GetPlatformServices().PumpMessages(window);
}

void PumpMessagesWait(CPlatformWindow* window)
{
    GetPlatformServices().WaitMessage();
    GetPlatformServices().PumpMessages(window);
}

int InfoBox(const char* format, ...)
{
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    return ShowBox(text, MESSAGE_BOX_INFO);
}

int InfoBoxText(const char* text)
{
    // The text is not treated as a format, so percent signs need no escaping.
    return ShowBox(text ? text : "", MESSAGE_BOX_INFO);
}

int InfoBoxTextW(const char16_t* text)
{
    return ShowBox(WideToUtf8(text).c_str(), MESSAGE_BOX_INFO);
}

int QuestionBox(const char* format, ...)
{
    char text[1024];
    CV_FORMAT_ARGS(text, format);
    // Any answer other than 1 counts as No.
    return ShowBox(text, MESSAGE_BOX_QUESTION) == 1 ? 1 : 0;
}

void SetWaitCursor(int on)
{
    if (on) {
        ++g_wait_cursor_count;
        GetPlatformServices().SetCursorShape(CURSOR_SHAPE_WAIT);
    } else if (g_wait_cursor_count-- == 1) {
        GetPlatformServices().SetCursorShape(CURSOR_SHAPE_ARROW);
    }
}

void AllowAccessibilityShortcutKeys(int allow)
{
    // Just the flag changes; no platform service is called.
    g_accessibility_allowed = allow != 0;
}

int AccessibilityShortcutKeysAllowed()
{
    return g_accessibility_allowed ? 1 : 0;
}

void SetCursorLock(int mode)
{
    IPlatformServices& services = GetPlatformServices();
    t_platform_rect window;
    switch (mode) {
    case CURSOR_UNLOCK:
        services.ClipCursor(nullptr);
        DebugPrintf("CURSOR_UNLOCK\n");
        break;
    case CURSOR_LOCK_MAIN_WINDOW_RECT:
        if (!services.GetWindowRect(g_main_window, &window))
            DebugPrintf("SetCursorLock: no main window to lock the cursor to\n");
        else
            services.ClipCursor(&window);
        DebugPrintf("CURSOR_LOCK_MAIN_WINDOW_RECT (%d,%d) -> (%d,%d)\n", window.left, window.top,
                    window.right, window.bottom);
        break;
    case CURSOR_LOCK_MAIN_WINDOW_CENTER:
        if (!services.GetWindowRect(g_main_window, &window)) {
            DebugPrintf("SetCursorLock: no main window to lock the cursor to\n");
        } else {
            int hw = (window.right - window.left) / 2;
            int hh = (window.bottom - window.top) / 2;
            // A window from (0,0) to (800,600) has hw 400 and hh 300, giving (399,299) to
            // (401,301), two pixels each way. An odd width of 801 leaves three, because the
            // halving rounds down.
            t_platform_rect centre = {window.left + hw - 1, window.top + hh - 1, window.right - hw + 1,
                                      window.bottom - hh + 1};
            services.ClipCursor(&centre);
        }
        DebugPrintf("CURSOR_LOCK_MAIN_WINDOW_CENTER\n");
        break;
    default:
        // Returns before the assignment below, so an unknown mode leaves the recorded one in
        // force.
        return;
    }
    g_cursor_lock = mode;
}

int GetCursorLock()
{
    return g_cursor_lock;
}

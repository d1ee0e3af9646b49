#include "foundation/os/ui.h"

#include "foundation/kernel/debug_output.h"
#include "foundation/platform_services.h"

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

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* text)
{
    std::string out;
    for (const char16_t* p = text; *p; ++p) {
        char32_t c = *p;
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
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
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return ShowBox(text, MESSAGE_BOX_INFO);
}

int InfoBoxText(const char* text)
{
    return ShowBox(text ? text : "", MESSAGE_BOX_INFO);
}

int InfoBoxTextW(const char16_t* text)
{
    return ShowBox(text ? Utf16ToUtf8(text).c_str() : "", MESSAGE_BOX_INFO);
}

int QuestionBox(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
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
            t_platform_rect centre = {window.left + hw - 1, window.top + hh - 1, window.right - hw + 1,
                                      window.bottom - hh + 1};
            services.ClipCursor(&centre);
        }
        DebugPrintf("CURSOR_LOCK_MAIN_WINDOW_CENTER\n");
        break;
    default:
        return;
    }
    g_cursor_lock = mode;
}

int GetCursorLock()
{
    return g_cursor_lock;
}

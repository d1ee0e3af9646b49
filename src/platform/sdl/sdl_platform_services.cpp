/*
 * Connects the foundation's service interface to SDL. Message boxes go to SDL or fall back to the
 * headless services, message pumping and waiting go to the event pump, and cursor work goes to the
 * main window or the cursor module. InstallSdlPlatformServices must succeed before the process
 * uses these services.
 */
#include "platform/sdl/sdl_platform_services.h"

#include <SDL.h>

#include "foundation/kernel/debug_output.h"
#include "platform/sdl/event_pump.h"
#include "platform/sdl/run_switches.h"
#include "platform/sdl/sdl_system.h"
#include "platform/window/cursor.h"
#include "platform/window/platform_window.h"

// Returns 1 for OK or Yes and 0 for No, the ids given to the buttons below. Kinds other than a
// question show a single OK.
int CSdlPlatformServices::MessageBox(CPlatformWindow* owner, const char* text, EMessageBoxKind kind)
{
    if (!HasDesktopDisplay() || IsHeadlessSwitchOn())
        return GetHeadlessPlatformServices().MessageBox(owner, text, kind);
    static const SDL_MessageBoxButtonData kOk[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1, "OK"},
    };
    static const SDL_MessageBoxButtonData kYesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
    };
    bool question = kind == MESSAGE_BOX_QUESTION;
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.window = owner ? owner->GetHandle() : nullptr;
    box.title = "";
    box.message = text ? text : "";
    box.numbuttons = question ? 2 : 1;
    box.buttons = question ? kYesNo : kOk;
    int answer = -1;
    if (SDL_ShowMessageBox(&box, &answer) != 0) {
        DebugPrintf("Message box failed (%s)\n", SDL_GetError());
        // A box SDL can't show still gets an answer, from the headless services.
        return GetHeadlessPlatformServices().MessageBox(owner, text, kind);
    }
    // Closing the box without a button counts as its escape answer.
    if (answer < 0)
        answer = question ? 0 : 1;
    return answer;
}

// The window argument is ignored because the pump drains the queue for the whole process.
void CSdlPlatformServices::PumpMessages(CPlatformWindow*)
{
    PumpSdlEvents();
}

void CSdlPlatformServices::WaitMessage()
{
    WaitSdlEvent();
}

void CSdlPlatformServices::SetCursorShape(ECursorShape shape)
{
    ::SetCursorShape(shape);
}

int CSdlPlatformServices::GetWindowRect(CPlatformWindow* window, t_platform_rect* rect)
{
    return window ? window->GetWindowRect(rect) : 0;
}

void CSdlPlatformServices::ClipCursor(const t_platform_rect* rect)
{
    SDL_Window* window = g_main_window ? g_main_window->GetHandle() : nullptr;
    if (!window) {
        DebugPrintf("Cursor clip without a main window\n");
        return;
    }
    // An earlier hold may have left relative mode on, which would otherwise outlast a release or a
    // switch to a larger box.
    if (SDL_GetRelativeMouseMode())
        SDL_SetRelativeMouseMode(SDL_FALSE);
    if (!rect) {
        SDL_SetWindowMouseRect(window, nullptr);
        return;
    }
    // A box of a few pixels holds the cursor in place for mouse look. SDL only
    // reports movement of a confined cursor in relative mode, so that is used
    // where the driver has it.
    bool hold_in_place = rect->right - rect->left <= kHoldBoxSize && rect->bottom - rect->top <= kHoldBoxSize;
    // If relative mode is refused, control falls through and the small box is confined like a
    // larger one.
    if (hold_in_place && SDL_SetRelativeMouseMode(SDL_TRUE) == 0) {
        SDL_SetWindowMouseRect(window, nullptr);
        return;
    }
    // SDL confines the cursor in client coordinates of the window.
    int x = 0, y = 0;
    SDL_GetWindowPosition(window, &x, &y);
    // With the window at (100, 50), a desktop rectangle from (300, 200) to (500, 350) becomes x
    // 200, y 150, width 200, height 150.
    SDL_Rect area = {rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
    if (SDL_SetWindowMouseRect(window, &area) != 0)
        DebugPrintf("Cursor clip failed: %s\n", SDL_GetError());
}

int InstallSdlPlatformServices()
{
    // Static storage keeps the object alive after this function returns, as the pointer handed
    // over below requires.
    static CSdlPlatformServices services;
    if (!InitSdlSubsystems(SDL_INIT_VIDEO | SDL_INIT_EVENTS))
        return 0;
    SetPlatformServices(&services);
    return 1;
}
